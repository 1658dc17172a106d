#include "ui/setup.h"
