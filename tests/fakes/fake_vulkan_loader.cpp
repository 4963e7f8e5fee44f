// A Vulkan loader that never answers or crashes, as a broken driver makes the real one do.
// FAKE_VULKAN_LOADER says which: "hang" (the default) or "crash".
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) void* vkGetInstanceProcAddr(void*, const char*) {
    const char* mode = std::getenv("FAKE_VULKAN_LOADER");
    if (mode && std::strcmp(mode, "crash") == 0)
        std::raise(SIGSEGV);
    for (;;)
        pause();
}
