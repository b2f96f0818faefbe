// GPU evaluation, ranking and its log lines over fake device lists; queue-family and extension
// walks over given tables.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "render/physical_device_list.hpp"
#include "render_test_support.hpp"

namespace tvl {
namespace {

using test::LogCapture;

// Sets the eight feature flags and leaves missing_extensions as constructed. Tests start from this
// verdict and clear single flags, so a device is turned down just for the flags the test names.
DeviceRequirements all_met() {
  DeviceRequirements r;
  r.queue_families = r.swapchain_support = r.sampler_anisotropy = r.scalar_block_layout = true;
  r.sampled_image_array_non_uniform_indexing = r.descriptor_binding_partially_bound = true;
  r.extended_dynamic_state = r.synchronization2 = true;
  return r;
}

// One scripted device. The verdict is handed back as it stands by the fake evaluation, so nothing
// about the device is really measured. The name is a borrowed pointer, which the tests fill with
// string literals.
struct FakeDevice {
  const char* name;
  vk::PhysicalDeviceType type;
  DeviceRequirements verdict;
};

// A list whose evaluation hands out the given verdicts; handles are 1, 2, 3, ...
PhysicalDeviceList fake_list(const std::vector<FakeDevice>& fakes, bool allow_software = false) {
  std::vector<PhysicalDeviceInfo> infos;
  for (size_t i = 0; i < fakes.size(); ++i) {
    PhysicalDeviceInfo info;
    // The handle is the index plus one because zero is the null handle. The evaluator subtracts
    // one again: the second fake gets handle 2 and maps back to fakes[1]. No driver object stands
    // behind these values, so they must not reach a real Vulkan call.
    info.device = vk::PhysicalDevice(reinterpret_cast<VkPhysicalDevice>(i + 1));
    // Copies at most one character less than the array holds, so the last byte stays untouched as
    // the terminator even for a name that is too long.
    std::strncpy(info.properties.deviceName.data(), fakes[i].name, VK_MAX_PHYSICAL_DEVICE_NAME_SIZE - 1);
    info.properties.deviceType = fakes[i].type;
    // The version and driver number return in the expected log text as 1.3.230 and, padded to
    // eight hex digits, 0x00001234. Changing them here means changing those strings too.
    info.properties.apiVersion = VK_MAKE_API_VERSION(0, 1, 3, 230);
    info.properties.driverVersion = 0x1234;
    infos.push_back(info);
  }
  PhysicalDeviceList::Probe probe;
  // Captures the fakes by value because the list is returned from this function, while the
  // parameter often refers to a temporary that ends with the caller's statement. A reference
  // capture could dangle by the time the evaluation runs.
  probe.evaluate = [fakes](PhysicalDeviceInfo& info, vk::SurfaceKHR) {
    const auto index = reinterpret_cast<uintptr_t>(static_cast<VkPhysicalDevice>(info.device)) - 1;
    return fakes[index].verdict;
  };
  // Offers exactly one mode, which is what the size check on present_modes in the ranking test
  // counts.
  probe.present_modes = [](vk::PhysicalDevice, vk::SurfaceKHR) {
    return std::vector<vk::PresentModeKHR>{vk::PresentModeKHR::eFifo};
  };
  PhysicalDeviceList list(std::move(infos), probe);
  // Overwrites whatever the constructor left in the field, so the opt-in follows the test's
  // argument.
  list.allow_software_gpu = allow_software;
  return list;
}

// Owns copies of the name and the log lines, so both outlive the locals of run_select.
struct SelectOutcome {
  std::string chosen;
  std::vector<std::string> log;
};

// Runs one selection under log capture and returns the outcome. When no device qualifies, the
// exception passes through and the captured lines are lost, so a test that needs the log of a
// failure has to hold its own LogCapture.
SelectOutcome run_select(PhysicalDeviceList& list) {
  // Must exist before select is called, or the lines written during the selection would be missed.
  LogCapture capture;
  vk::PhysicalDevice device;
  std::vector<const char*> extensions;
  OptionalDeviceFeatures features;
  PackedFormatSupport packed;
  vk::PhysicalDeviceProperties properties;
  vk::Extent3D extent;
  // The null surface is enough here, since both fake probe functions ignore their surface
  // argument.
  const auto returned =
      list.select(device, extensions, features, packed, properties, extent, vk::SurfaceKHR());
  // The selected device is reported twice, as the return value and through the first out
  // parameter, and the two have to agree.
  EXPECT_EQ(returned, device);
  return {properties.deviceName.data(), capture.lines()};
}

TEST(PhysicalDeviceSelection, RanksSuitableDevicesByType) {
  using T = vk::PhysicalDeviceType;
  struct Case {
    std::vector<FakeDevice> devices;
    const char* expected;
  };
  // The pairs put the expected winner first or second, so list position alone can't explain the
  // results. Two discrete devices tie, and the earlier one wins. A lone Cpu device is still
  // chosen, because its type lowers its rank without ruling it out.
  const std::vector<Case> cases = {
      {{{"Integrated", T::eIntegratedGpu, all_met()}, {"Discrete", T::eDiscreteGpu, all_met()}}, "Discrete"},
      {{{"First", T::eDiscreteGpu, all_met()}, {"Second", T::eDiscreteGpu, all_met()}}, "First"},
      {{{"Other", T::eOther, all_met()}, {"Cpu", T::eCpu, all_met()}}, "Cpu"},
      {{{"Virtual", T::eVirtualGpu, all_met()}, {"Cpu", T::eCpu, all_met()}}, "Virtual"},
      {{{"Only", T::eCpu, all_met()}}, "Only"},
  };
  for (const auto& c : cases) {
    auto list = fake_list(c.devices);
    const auto outcome = run_select(list);
    EXPECT_EQ(outcome.chosen, c.expected);
    EXPECT_EQ(outcome.log.back(),
              std::string("Suitable Vulkan device found that meets the requirements: ") + c.expected);
    // A fatal check: a null chosen device ends the test before the remaining cases run.
    ASSERT_NE(list.chosen(), nullptr);
    EXPECT_EQ(list.present_modes.size(), 1u);
  }
}

TEST(PhysicalDeviceSelection, UnsuitableDeviceLosesToWorseRankedSuitableOne) {
  // A single cleared flag is enough to disqualify. "Fast" has the better rank, 0 against 1, yet
  // loses because rank counts only among suitable devices.
  auto missing = all_met();
  missing.synchronization2 = false;
  auto list = fake_list({{"Fast", vk::PhysicalDeviceType::eDiscreteGpu, missing},
                         {"Slow", vk::PhysicalDeviceType::eIntegratedGpu, all_met()}});
  EXPECT_EQ(run_select(list).chosen, "Slow");
  EXPECT_FALSE(list.devices[0].suitable);
}

TEST(PhysicalDeviceSelection, LogsEveryDeviceAndEveryMissingRequirement) {
  // Relies on a default-constructed verdict having its flags false, which is why "Broken" is
  // expected to log the queue, surface and all six feature lines.
  DeviceRequirements nothing;
  nothing.missing_extensions = {"VK_EXT_extended_dynamic_state", "VK_KHR_swapchain"};
  auto features_only = all_met();
  features_only.sampler_anisotropy = false;
  features_only.descriptor_binding_partially_bound = false;
  auto list = fake_list({{"Broken", vk::PhysicalDeviceType::eIntegratedGpu, nothing},
                         {"Half", vk::PhysicalDeviceType::eVirtualGpu, features_only},
                         {"Good", vk::PhysicalDeviceType::eCpu, all_met()}});
  const auto outcome = run_select(list);
  // The order is part of the expectation: the count, then all devices, then the failures device by
  // device, then the choice. "Half" misses no extensions, so its section has no extension heading,
  // and "Good" gets no failure section.
  const std::vector<std::string> expected = {
      "Vulkan-supported devices detected: 3",
      "  Device #1: Broken (IntegratedGpu, Vulkan API Version: 1.3.230, Vendor Driver Version: 0x00001234)",
      "  Device #2: Half (VirtualGpu, Vulkan API Version: 1.3.230, Vendor Driver Version: 0x00001234)",
      "  Device #3: Good (Cpu, Vulkan API Version: 1.3.230, Vendor Driver Version: 0x00001234)",
      "Device \"Broken\" does not meet the necessary requirements:",
      "-- Missing support for a minimum of one graphics queue and one transfer queue.",
      "-- Inadequate support for requested surface formats or present modes.",
      "-- Missing support for the following extensions:",
      "  -- VK_EXT_extended_dynamic_state",
      "  -- VK_KHR_swapchain",
      "-- Missing support for feature \"samplerAnisotropy\".",
      "-- Missing support for feature \"scalarBlockLayout\".",
      "-- Missing support for feature \"shaderSampledImageArrayNonUniformIndexing\".",
      "-- Missing support for feature \"descriptorBindingPartiallyBound\".",
      "-- Missing support for feature \"extendedDynamicState\".",
      "-- Missing support for feature \"synchronization2\".",
      "Device \"Half\" does not meet the necessary requirements:",
      "-- Missing support for feature \"samplerAnisotropy\".",
      "-- Missing support for feature \"descriptorBindingPartiallyBound\".",
      "Suitable Vulkan device found that meets the requirements: Good",
  };
  EXPECT_EQ(outcome.log, expected);
}

TEST(PhysicalDeviceSelection, NoSuitableDeviceFailsWithTheLogFolder) {
  // Covers both ways to end up without a device: an empty list, and a list whose one device fails
  // on its queue families.
  for (const bool with_device : {false, true}) {
    auto broken = all_met();
    broken.queue_families = false;
    std::vector<FakeDevice> fakes;
    if (with_device) fakes.push_back({"Broken", vk::PhysicalDeviceType::eDiscreteGpu, broken});
    auto list = fake_list(fakes);
    // Declared outside the try block so that the lines can still be read after select has thrown.
    LogCapture capture;
    try {
      vk::PhysicalDevice device;
      std::vector<const char*> extensions;
      OptionalDeviceFeatures features;
      PackedFormatSupport packed;
      vk::PhysicalDeviceProperties properties;
      vk::Extent3D extent;
      list.select(device, extensions, features, packed, properties, extent, vk::SurfaceKHR());
      FAIL() << "no device should qualify";
    } catch (const std::runtime_error& error) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // The folder that follows in the message is left out because it can differ between machines.
      EXPECT_EQ(std::string(error.what())
                    .rfind("Failed to find a suitable GPU. Please review the log files for "
                           "details. They may be found in:\n\n",
                           0),
                0u)
          << error.what();
    }
    // The count is logged before the failure, even when it is zero.
    EXPECT_EQ(capture.lines().front(),
              with_device ? "Vulkan-supported devices detected: 1" : "Vulkan-supported devices detected: 0");
    EXPECT_EQ(list.chosen_index, -1);
  }
}

TEST(PhysicalDeviceSelection, SoftwareDriverNeedsTheOptInAndExactlyTheTwoFeatures) {
  // Three verdicts surround the exception: software lacks exactly the two descriptor features,
  // worse lacks a third one as well, and one_missing lacks only one of the two.
  auto software = all_met();
  software.sampled_image_array_non_uniform_indexing = false;
  software.descriptor_binding_partially_bound = false;
  auto worse = software;
  worse.scalar_block_layout = false;
  auto one_missing = all_met();
  one_missing.descriptor_binding_partially_bound = false;

  {
    // The same verdict that passes below is refused while the opt-in is off.
    auto list = fake_list({{"llvmpipe", vk::PhysicalDeviceType::eCpu, software}}, false);
    EXPECT_THROW(run_select(list), std::runtime_error);
  }
  {
    auto list = fake_list({{"llvmpipe", vk::PhysicalDeviceType::eCpu, software}}, true);
    const auto outcome = run_select(list);
    EXPECT_EQ(outcome.chosen, "llvmpipe");
    EXPECT_TRUE(list.devices[0].accepted_without_descriptor_indexing);
    // The device is then used with neither feature: every descriptor slot gets written.
    const DescriptorIndexingSupport used = list.chosen()->descriptor_indexing();
    EXPECT_FALSE(used.sampled_image_array_non_uniform_indexing);
    EXPECT_FALSE(used.descriptor_binding_partially_bound);
    bool logged = false;
    // Looks for a fragment only, so the rest of the line can be reworded without breaking the
    // test.
    for (const auto& line : outcome.log)
      logged = logged || line.find("accepted without") != std::string::npos;
    EXPECT_TRUE(logged);
  }
  // The opt-in is on here, yet both verdicts are refused. Missing fewer features doesn't help:
  // one_missing falls outside the exception just as worse does.
  for (const auto& verdict : {worse, one_missing}) {
    auto list = fake_list({{"llvmpipe", vk::PhysicalDeviceType::eCpu, verdict}}, true);
    EXPECT_THROW(run_select(list), std::runtime_error);
  }
  {
    // A real device that meets everything still wins over the accepted software one.
    auto list = fake_list({{"llvmpipe", vk::PhysicalDeviceType::eCpu, software},
                           {"Real", vk::PhysicalDeviceType::eIntegratedGpu, all_met()}},
                          true);
    EXPECT_EQ(run_select(list).chosen, "Real");
  }
}

TEST(PhysicalDeviceSelection, OptInIsReadFromTheEnvironment) {
  const char* saved = std::getenv(k_allow_software_gpu_env);
  // Copies the text at once, since the later setenv and unsetenv calls may invalidate the pointer
  // that getenv returned.
  const std::string saved_value = saved ? saved : "";
  setenv(k_allow_software_gpu_env, "1", 1);
  EXPECT_TRUE(software_gpu_allowed());
  // A variable that is set to "0" counts as no opt-in, so being present is not enough.
  setenv(k_allow_software_gpu_env, "0", 1);
  EXPECT_FALSE(software_gpu_allowed());
  unsetenv(k_allow_software_gpu_env);
  EXPECT_FALSE(software_gpu_allowed());
  // Here the old pointer serves only as a null test. If the variable was unset at the start, the
  // unsetenv above has already restored that state.
  if (saved) setenv(k_allow_software_gpu_env, saved_value.c_str(), 1);
}

TEST(PhysicalDeviceSelection, DeviceTypeNamesAndRanks) {
  using T = vk::PhysicalDeviceType;
  EXPECT_EQ(device_type_name(T::eOther), "Other");
  EXPECT_EQ(device_type_name(T::eIntegratedGpu), "IntegratedGpu");
  EXPECT_EQ(device_type_name(T::eDiscreteGpu), "DiscreteGpu");
  EXPECT_EQ(device_type_name(T::eVirtualGpu), "VirtualGpu");
  EXPECT_EQ(device_type_name(T::eCpu), "Cpu");
  // The value 9 matches no named type and exercises the fallback, which also ranks last, at 5,
  // behind eOther at 4. Lower ranks are preferred.
  EXPECT_EQ(device_type_name(static_cast<T>(9)), "Unknown");
  EXPECT_EQ(device_type_rank(T::eDiscreteGpu), 0);
  EXPECT_EQ(device_type_rank(T::eIntegratedGpu), 1);
  EXPECT_EQ(device_type_rank(T::eVirtualGpu), 2);
  EXPECT_EQ(device_type_rank(T::eCpu), 3);
  EXPECT_EQ(device_type_rank(T::eOther), 4);
  EXPECT_EQ(device_type_rank(static_cast<T>(9)), 5);
}

TEST(DeviceExtensions, RequiredMissingAndOptionalPairs) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> missing;
    std::vector<std::string> optional;
    bool dynamic_rendering;
  };
  // Results don't follow the input order: missing names come out alphabetically, and the dynamic
  // rendering pair follows the other optional names. The second case has dynamic rendering without
  // maintenance5, so neither is enabled.
  const std::vector<Case> cases = {
      {{"VK_KHR_synchronization2"}, {"VK_EXT_extended_dynamic_state", "VK_KHR_swapchain"}, {}, false},
      {{"VK_KHR_swapchain", "VK_EXT_extended_dynamic_state", "VK_KHR_synchronization2",
        "VK_KHR_dynamic_rendering"},
       {},
       {},
       false},
      {{"VK_KHR_maintenance5", "VK_KHR_swapchain", "VK_EXT_memory_budget", "VK_KHR_dynamic_rendering",
        "VK_KHR_maintenance4", "VK_EXT_extended_dynamic_state", "VK_KHR_synchronization2"},
       {},
       {"VK_EXT_memory_budget", "VK_KHR_maintenance4", "VK_KHR_dynamic_rendering", "VK_KHR_maintenance5"},
       true},
      // A longer name that begins with an optional one counts as it.
      {{"VK_KHR_dynamic_rendering_local_read", "VK_KHR_maintenance5", "VK_EXT_memory_priority"},
       {"VK_EXT_extended_dynamic_state", "VK_KHR_swapchain", "VK_KHR_synchronization2"},
       {"VK_EXT_memory_priority", "VK_KHR_dynamic_rendering", "VK_KHR_maintenance5"},
       true},
  };
  for (const auto& c : cases) {
    std::vector<const char*> optional;
    OptionalDeviceFeatures features;
    EXPECT_EQ(check_device_extension_names(c.names, optional, features), c.missing);
    // Converts the pointers to strings so that the text is compared and not the addresses.
    EXPECT_EQ(std::vector<std::string>(optional.begin(), optional.end()), c.optional);
    EXPECT_EQ(features.dynamic_rendering, c.dynamic_rendering);
    EXPECT_EQ(features.maintenance5, c.dynamic_rendering);
  }
}

TEST(QueueFamilies, FamilyWalk) {
  using Q = vk::QueueFlagBits;
  const auto family = [](vk::QueueFlags flags, uint32_t count) {
    vk::QueueFamilyProperties p;
    p.queueFlags = flags;
    p.queueCount = count;
    return p;
  };
  // Lets every family present, so these cases depend on flags and queue counts alone.
  const auto all = [](uint32_t) { return true; };
  {
    // One family with one queue leaves no second queue for transfer, so it shares the graphics
    // queue.
    const auto q = find_queue_families({family(Q::eGraphics | Q::eTransfer, 1)}, all);
    EXPECT_TRUE(q.has_graphics && q.has_present && q.has_transfer);
    EXPECT_EQ(q.transfer_family, 0u);
    EXPECT_TRUE(q.transfer_shares_graphics_queue);
  }
  {
    // With two queues in the same family, transfer gets its own.
    const auto q = find_queue_families({family(Q::eGraphics | Q::eTransfer, 2)}, all);
    EXPECT_EQ(q.transfer_family, 0u);
    EXPECT_FALSE(q.transfer_shares_graphics_queue);
  }
  {
    const auto q = find_queue_families({family(Q::eGraphics, 1), family(Q::eTransfer, 1)}, all);
    EXPECT_EQ(q.graphics_family, 0u);
    EXPECT_EQ(q.transfer_family, 1u);
    EXPECT_FALSE(q.transfer_shares_graphics_queue);
  }
  {
    // Family 0 graphics only, family 1 graphics and present: both land on 1.
    const auto q = find_queue_families({family(Q::eGraphics, 1), family(Q::eGraphics, 1)},
                                       [](uint32_t i) { return i == 1; });
    EXPECT_EQ(q.graphics_family, 1u);
    EXPECT_EQ(q.present_family, 1u);
  }
  {
    // A family without queues is never chosen.
    const auto q = find_queue_families({family(Q::eGraphics, 0), family(Q::eTransfer, 1)}, all);
    // Family 0 is passed over for presenting too, although the callback accepts it, so present
    // lands on family 1.
    EXPECT_FALSE(q.has_graphics);
    EXPECT_EQ(q.present_family, 1u);
  }
  {
    const auto q = find_queue_families({}, all);
    // The sharing flag is true even when nothing was found, so it means something only once
    // has_transfer is known to be true.
    EXPECT_TRUE(q.transfer_shares_graphics_queue);
    EXPECT_FALSE(q.has_graphics || q.has_present || q.has_transfer);
  }
}

} // namespace
} // namespace tvl
