// The release both programs report (--version, the door's name). CMake
// reads the number from this line for the project and the package.
#ifndef QUORBIT_COMMON_VERSION_H
#define QUORBIT_COMMON_VERSION_H

#define QUORBIT_VERSION "3.0"

#endif  // QUORBIT_COMMON_VERSION_H
