#include "forces/member_forces_reader.h"
