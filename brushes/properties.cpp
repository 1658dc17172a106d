#include "brushes/properties.h"
