#include "saf/combinations.h"
