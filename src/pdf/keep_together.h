// Keep-together groups: blocks that stay on one page. When the group does not
// fit in what is left of the page it moves whole to the next page; a group
// taller than a whole page flows like its blocks would on their own.
#pragma once

#include <vector>

#include "pdf/block.h"

namespace tarvelo::pdf {

Block keep_together(std::vector<Block> blocks);

}  // namespace tarvelo::pdf
