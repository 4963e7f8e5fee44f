#pragma once

#include <QList>
#include <QString>

// A physical device as the Vulkan loader reports it.
struct VulkanDeviceInfo {
    int index = 0; // its place in the loader's list
    int type = 0;  // VkPhysicalDeviceType: 0 other, 1 integrated, 2 discrete, 3 virtual, 4 cpu
    QString name;
};

// Opens the system's Vulkan loader and lists its devices; empty without a loader or without
// a driver. VARUNDO_VULKAN_LOADER names another loader file, so that a machine without one
// can be tried. Loading the drivers takes tens of milliseconds: the program runs this in a
// child process, never on its own thread.
QList<VulkanDeviceInfo> listVulkanDevices();

// The loader's library name on this system.
QString vulkanLoaderName();
// The recognizer's Vulkan back end, a module beside the program when it was built with one.
QString vulkanModuleFileName();
