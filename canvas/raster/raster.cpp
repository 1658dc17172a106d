#include "canvas/raster/raster.h"
