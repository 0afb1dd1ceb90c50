// The management command `create_backup [--type manual] [--output-dir DIR]`:
// runs a manual ZIP backup and prints where it went and a summary of its
// manifest. A backup failure ends it as a command error with its message.
#pragma once

#include "framework/commands.h"

namespace tarvelo::core {

framework::Command create_backup_command();

}  // namespace tarvelo::core
