// Management commands for user accounts:
//   createsuperuser [--username U] [--email E] [--noinput]
//     With --noinput the password comes from TARVELO_SUPERUSER_PASSWORD and
//     must pass the password validators; otherwise missing values and the
//     password (twice) are asked for on the terminal.
//   changepassword U
//     Asks for the new password twice (three tries), through the validators.
// Passwords are read without echo when the input is a terminal. Messages are
// English except the validators' own (Latvian). Failures are CommandErrors
// (exit status 1). Uses this thread's database connection.
#pragma once

#include <iostream>

#include "framework/commands.h"

namespace tarvelo::framework {

// `in` and `out` are where prompts are read and written (the terminal by
// default); they must outlive the registry.
void register_auth_commands(CommandRegistry& registry, std::istream& in = std::cin,
                            std::ostream& out = std::cout);

}  // namespace tarvelo::framework
