#include "platform/vulkandevices.h"

QString vulkanLoaderName() {
    return QStringLiteral("vulkan-1.dll");
}

QString vulkanModuleFileName() {
    return QStringLiteral("ggml-vulkan.dll");
}
