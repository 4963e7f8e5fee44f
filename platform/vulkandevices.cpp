#include "platform/vulkandevices.h"

#include <QLibrary>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <vector>

namespace {

// The loader's entry points, looked up at run time: the program must start where no
// loader is installed.
struct VulkanLoader {
    PFN_vkCreateInstance createInstance = nullptr;
    PFN_vkDestroyInstance destroyInstance = nullptr;
    PFN_vkEnumeratePhysicalDevices enumeratePhysicalDevices = nullptr;
    PFN_vkGetPhysicalDeviceProperties getPhysicalDeviceProperties = nullptr;
};

template <typename Function>
Function lookUp(PFN_vkGetInstanceProcAddr getProcAddr, VkInstance instance, const char* name) {
    return reinterpret_cast<Function>(getProcAddr(instance, name));
}

} // namespace

QList<VulkanDeviceInfo> listVulkanDevices() {
    QString loaderFile = qEnvironmentVariable("VARUNDO_VULKAN_LOADER");
    if (loaderFile.isEmpty())
        loaderFile = vulkanLoaderName();
    QLibrary library(loaderFile);
    if (!library.load())
        return {};
    const auto getProcAddr =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(library.resolve("vkGetInstanceProcAddr"));
    if (!getProcAddr)
        return {};

    VulkanLoader vk;
    vk.createInstance = lookUp<PFN_vkCreateInstance>(getProcAddr, nullptr, "vkCreateInstance");
    if (!vk.createInstance)
        return {};
    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Varundo";
    application.apiVersion = VK_API_VERSION_1_2;
    VkInstanceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    createInfo.pApplicationInfo = &application;
    VkInstance instance = nullptr;
    if (vk.createInstance(&createInfo, nullptr, &instance) != VK_SUCCESS)
        return {};

    vk.destroyInstance = lookUp<PFN_vkDestroyInstance>(getProcAddr, instance, "vkDestroyInstance");
    vk.enumeratePhysicalDevices =
        lookUp<PFN_vkEnumeratePhysicalDevices>(getProcAddr, instance, "vkEnumeratePhysicalDevices");
    vk.getPhysicalDeviceProperties = lookUp<PFN_vkGetPhysicalDeviceProperties>(
        getProcAddr, instance, "vkGetPhysicalDeviceProperties");

    QList<VulkanDeviceInfo> devices;
    uint32_t count = 0;
    if (vk.enumeratePhysicalDevices && vk.getPhysicalDeviceProperties &&
        vk.enumeratePhysicalDevices(instance, &count, nullptr) == VK_SUCCESS && count > 0) {
        std::vector<VkPhysicalDevice> physical(count);
        if (vk.enumeratePhysicalDevices(instance, &count, physical.data()) >= VK_SUCCESS) {
            for (uint32_t i = 0; i < count; ++i) {
                VkPhysicalDeviceProperties properties{};
                vk.getPhysicalDeviceProperties(physical.at(i), &properties);
                devices.append({static_cast<int>(i), static_cast<int>(properties.deviceType),
                                QString::fromUtf8(properties.deviceName)});
            }
        }
    }
    if (vk.destroyInstance)
        vk.destroyInstance(instance, nullptr);
    return devices;
}
