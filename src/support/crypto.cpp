#include "support/crypto.h"
