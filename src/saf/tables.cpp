#include "saf/tables.h"
