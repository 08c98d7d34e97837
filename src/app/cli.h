// The command-line front end of the velkaro binary.
#pragma once

namespace velkaro {

int RunCommandLine(int argc, char** argv);

}  // namespace velkaro
