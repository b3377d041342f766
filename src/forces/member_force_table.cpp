#include "forces/member_force_table.h"
