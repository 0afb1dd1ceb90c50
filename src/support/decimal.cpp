#include "support/decimal.h"
