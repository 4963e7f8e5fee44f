#include "platform/vulkandevices.h"

QString vulkanLoaderName() {
    return QStringLiteral("libvulkan.so.1");
}

QString vulkanModuleFileName() {
    return QStringLiteral("libggml-vulkan.so");
}
