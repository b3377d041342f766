#include "saf/sheet_conventions.h"
