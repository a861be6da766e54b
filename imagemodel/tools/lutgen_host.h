// Forced in front of every source of the tone-table generator when it is
// built for the build machine: the framework headers it shares with the
// processing library mark their exports for the Windows linker only.
#pragma once
#ifndef _WIN32
#define __declspec(x)
#endif
