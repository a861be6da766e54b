// Version of the program; the about and splash windows show
// "v<major>.<minor> Release (<build>)" from the version resource.
#pragma once
#define LUMORA_VERSION_MAJOR 1
#define LUMORA_VERSION_MINOR 0
#define LUMORA_VERSION_PATCH 0
#define LUMORA_VERSION_BUILD 101

#define LUMORA_STR2(x) #x
#define LUMORA_STR(x) LUMORA_STR2(x)
#define LUMORA_VERSION_TEXT \
    LUMORA_STR(LUMORA_VERSION_MAJOR) "." LUMORA_STR(LUMORA_VERSION_MINOR) "." \
    LUMORA_STR(LUMORA_VERSION_PATCH) "." LUMORA_STR(LUMORA_VERSION_BUILD)
