// The management command `seed_demo_clients`: five fixed demo clients of the
// current company profile, only while the client table is empty.
//
// A table that already holds a client gets a warning and nothing else (exit
// status 0); without a company profile the command prints its error line,
// creates nothing and still ends with status 0.
#pragma once

#include "framework/commands.h"

namespace tarvelo::services {

framework::Command seed_demo_clients_command();

}  // namespace tarvelo::services
