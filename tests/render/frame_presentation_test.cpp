// Frames on screen: presentation with two frames in flight, swapchain rebuilds, the renderers'
// pipelines, and pixels read back from the render pass.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "core/config.hpp"
#include "core/settings_records.hpp"
#include "render/window.hpp"
#include "gpu_fixture.hpp"
#include "support/temp_dir.hpp"
#include "render/graphics_pipeline.hpp"
#include "render/object_uniforms.hpp"
#include "render/render_camera.hpp"
#include "render/scene_buffers.hpp"
#include "render/scene_uniforms.hpp"
#include "render/shader_code.hpp"
#include "render/swapchain_manager.hpp"
#include "render/view_state.hpp"
#include "render/world_quad_vertex.hpp"

namespace tvl {
namespace {

using test::GpuTestWindow;
using test::ReadbackTarget;
using test::TestTexture;

// These masks serve the set layouts, the push constant ranges and the pushConstants calls. Vulkan
// wants the stages passed to pushConstants to include those of the range being updated, so a range
// and the calls that fill it have to change together.
constexpr vk::ShaderStageFlags vertex_stage = vk::ShaderStageFlagBits::eVertex;
constexpr vk::ShaderStageFlags fragment_stage = vk::ShaderStageFlagBits::eFragment;

// Vertex of the object pipeline, mirrored by hand in build_object_pipeline: the attribute offsets
// 0, 12, 24, 32, 36, 40 and 44 there are those of these fields in order. The colour has red in its
// low byte, so 0xFF0000FF is opaque red.
struct ObjectVertex {
  float position[3];
  float normal[3];
  float texcoord[2];
  std::int32_t texture_slot;
  std::int32_t sampler_slot;
  float shade;
  std::uint32_t color;
};
// Guards the literal stride of 48 in build_object_pipeline; padding or a new field would shift
// each later vertex.
static_assert(sizeof(ObjectVertex) == 48);

// Copied byte for byte into a uniform buffer, with entry i of both arrays describing corner i. The
// size check below keeps it at 16 tightly packed floats.
struct TestOverlayElement {
  float positions[4][2];
  float texcoords[4][2];
};
static_assert(sizeof(TestOverlayElement) == 64);

// The returned write points at info instead of copying it, so info has to live until
// updateDescriptorSets has run. setBufferInfo also sets the descriptor count to 1.
vk::WriteDescriptorSet write_buffer(vk::DescriptorSet set, std::uint32_t binding,
                                    const vk::DescriptorBufferInfo& info) {
  vk::WriteDescriptorSet write;
  write.dstSet = set;
  write.dstBinding = binding;
  write.descriptorType = vk::DescriptorType::eUniformBuffer;
  write.setBufferInfo(info);
  return write;
}

// The number of infos becomes the descriptor count, so a vector of 8 fills array elements 0 to 7
// of the binding. As with write_buffer only a pointer is kept; the NoTemporaries proxy type guards
// against passing a list that dies with the call expression.
vk::WriteDescriptorSet write_images(vk::DescriptorSet set, std::uint32_t binding, vk::DescriptorType type,
                                    vk::ArrayProxyNoTemporaries<const vk::DescriptorImageInfo> infos) {
  vk::WriteDescriptorSet write;
  write.dstSet = set;
  write.dstBinding = binding;
  write.descriptorType = type;
  write.descriptorCount = infos.size();
  write.pImageInfo = infos.data();
  return write;
}

// The descriptor-set layouts, pipeline layouts and one pool the renderers' pipelines need here.
class Layouts {
public:
  // Creates the set layouts first, then the pipeline layouts that name them, and the pool last.
  // The context is kept by reference and used again in the destructor, so it has to outlive this
  // object.
  explicit Layouts(VulkanContext& context) : context(context) {
    scene = create_scene_set_layout(context.device);
    overlay = make_layout({{0, vk::DescriptorType::eUniformBuffer, 1, vertex_stage},
                           {1, vk::DescriptorType::eCombinedImageSampler, 1, fragment_stage}});
    quad = overlay_like();
    world_quad = make_layout({{0, vk::DescriptorType::eCombinedImageSampler, 1, fragment_stage}});

    // Partially bound only where the device allows it; the tests write every slot anyway.
    const bool partial = context.descriptor_indexing.descriptor_binding_partially_bound;
    const std::array<vk::DescriptorSetLayoutBinding, 4> object_bindings{
        vk::DescriptorSetLayoutBinding{0, vk::DescriptorType::eUniformBuffer, 1,
                                       vertex_stage | fragment_stage},
        vk::DescriptorSetLayoutBinding{1, vk::DescriptorType::eSampler, 8, fragment_stage},
        vk::DescriptorSetLayoutBinding{2, vk::DescriptorType::eCombinedImageSampler, 1, fragment_stage},
        vk::DescriptorSetLayoutBinding{3, vk::DescriptorType::eSampledImage, slot_textures, fragment_stage}};
    const vk::DescriptorBindingFlags pb = vk::DescriptorBindingFlagBits::ePartiallyBound;
    // Vulkan matches these flags to the bindings by position, so there is one entry for each of
    // the four. The uniform block at binding 0 gets none, since it is written in full whatever the
    // device offers.
    const std::array<vk::DescriptorBindingFlags, 4> flags{vk::DescriptorBindingFlags{}, pb, pb, pb};
    vk::DescriptorSetLayoutBindingFlagsCreateInfo flags_info;
    flags_info.setBindingFlags(flags);
    vk::DescriptorSetLayoutCreateInfo object_info;
    object_info.setBindings(object_bindings);
    // The flags may be chained in only where the feature is present. Leaving pNext null gives an
    // ordinary layout, in which a slot the shader can reach has to hold a valid descriptor.
    if (partial) {
      object_info.pNext = &flags_info;
    }
    object = context.device.createDescriptorSetLayout(object_info);

    // The range sizes follow what the draws push: 8 bytes for the two floats of the overlay, 4 for
    // the quad's flags and 4 for the world quad's single value, which only the fragment stage
    // reads. The object pipeline has no push constants.
    overlay_pipeline =
        make_pipeline_layout(overlay, vk::PushConstantRange{vertex_stage | fragment_stage, 0, 8});
    quad_pipeline = make_pipeline_layout(quad, vk::PushConstantRange{vertex_stage | fragment_stage, 0, 4});
    world_quad_pipeline = make_pipeline_layout(world_quad, vk::PushConstantRange{fragment_stage, 0, 4});
    object_pipeline = make_pipeline_layout(object, std::nullopt);

    const std::array<vk::DescriptorPoolSize, 4> sizes{
        vk::DescriptorPoolSize{vk::DescriptorType::eUniformBuffer, 16},
        vk::DescriptorPoolSize{vk::DescriptorType::eCombinedImageSampler, 16},
        vk::DescriptorPoolSize{vk::DescriptorType::eSampler, 16},
        vk::DescriptorPoolSize{vk::DescriptorType::eSampledImage, 64}};
    // Created without the flag for freeing single sets, so sets go back only when the whole pool
    // is reset or destroyed.
    vk::DescriptorPoolCreateInfo pool_info;
    pool_info.maxSets = 8;
    pool_info.setPoolSizes(sizes);
    pool = context.device.createDescriptorPool(pool_info);
  }

  // Destroying the pool also frees the sets allocated from it, so they need no calls of their own.
  // The device must have finished with them by then, which is why the tests that draw wait for it
  // to go idle first.
  ~Layouts() {
    const vk::Device d = context.device;
    d.destroyDescriptorPool(pool);
    for (vk::PipelineLayout l : {overlay_pipeline, quad_pipeline, world_quad_pipeline, object_pipeline}) {
      d.destroyPipelineLayout(l);
    }
    for (vk::DescriptorSetLayout l : {scene, overlay, quad, world_quad, object}) {
      d.destroyDescriptorSetLayout(l);
    }
  }

  // Takes one set from the shared pool. If the pool cannot serve it, vulkan.hpp throws, so the
  // caller never gets a null handle.
  vk::DescriptorSet allocate(vk::DescriptorSetLayout layout) {
    vk::DescriptorSetAllocateInfo info;
    info.descriptorPool = pool;
    info.setSetLayouts(layout);
    return context.device.allocateDescriptorSets(info).front();
  }

  VulkanContext& context;
  // The object renderer's full layout: 45 texture slots.
  static constexpr std::uint32_t slot_textures = 45;
  vk::DescriptorSetLayout scene, overlay, quad, world_quad, object;
  vk::PipelineLayout overlay_pipeline, quad_pipeline, world_quad_pipeline, object_pipeline;
  vk::DescriptorPool pool;

private:
  // Taking the vector by value keeps the bindings alive while info points at them, also when the
  // caller passes a braced list.
  vk::DescriptorSetLayout make_layout(std::vector<vk::DescriptorSetLayoutBinding> bindings) {
    vk::DescriptorSetLayoutCreateInfo info;
    info.setBindings(bindings);
    return context.device.createDescriptorSetLayout(info);
  }
  // Describes the same bindings as the overlay layout but makes a separate handle, because the
  // destructor destroys overlay and quad one by one.
  vk::DescriptorSetLayout overlay_like() {
    return make_layout({{0, vk::DescriptorType::eUniformBuffer, 1, vertex_stage},
                        {1, vk::DescriptorType::eCombinedImageSampler, 1, fragment_stage}});
  }
  // Puts the scene layout at set 0 and the given one at set 1, an order that the
  // bindDescriptorSets calls rely on when they pass the scene set first. Without a push range the
  // layout has none.
  vk::PipelineLayout make_pipeline_layout(vk::DescriptorSetLayout set1,
                                          std::optional<vk::PushConstantRange> push) {
    const std::array<vk::DescriptorSetLayout, 2> sets{scene, set1};
    vk::PipelineLayoutCreateInfo info;
    info.setSetLayouts(sets);
    if (push) {
      info.setPushConstantRanges(*push);
    }
    return context.device.createPipelineLayout(info);
  }
};

// Each renderer's pipeline as its description asks for it.
std::unique_ptr<GraphicsPipeline> build_overlay_pipeline(VulkanContext& context, const Layouts& layouts,
                                                         const Swapchain& swapchain) {
  PipelineDescription d;
  // The defaults come first because the lines after it override single fields; called later, it
  // would undo them. The other pipeline builders keep the same order.
  d.set_defaults();
  d.depth_stencil.depthTestEnable = VK_FALSE;
  d.depth_stencil.depthWriteEnable = VK_FALSE;
  // The sample count has to agree with the attachments of the render pass, so it is taken from the
  // swapchain and not from the settings, which may ask for more than the device has.
  d.set_sample_count(swapchain.sample_count());
  d.layout = layouts.overlay_pipeline;
  d.render_pass = swapchain.render_pass;
  d.set_shaders(shader_code::overlay_vert, shader_code::overlay_frag);
  return std::make_unique<GraphicsPipeline>(context, d);
}

// Builds the pipeline for 24-byte screen vertices: position, texture coordinates, packed colour
// and one float, at offsets 0, 8, 16 and 20. ScreenVertex in the virtual-screen test has to keep
// this layout.
std::unique_ptr<GraphicsPipeline> build_quad_pipeline(VulkanContext& context, const Layouts& layouts,
                                                      const Swapchain& swapchain) {
  PipelineDescription d;
  d.set_defaults();
  d.rasterization.frontFace = vk::FrontFace::eCounterClockwise;
  d.depth_stencil.depthWriteEnable = VK_FALSE;
  // Being dynamic, the front face has to be set in the command buffer before a draw; the value in
  // the rasterization state is then ignored.
  d.dynamic_states.push_back(vk::DynamicState::eFrontFace);
  d.bindings = {vk::VertexInputBindingDescription{0, 24, vk::VertexInputRate::eVertex}};
  d.attributes = {vk::VertexInputAttributeDescription{0, 0, vk::Format::eR32G32Sfloat, 0},
                  vk::VertexInputAttributeDescription{1, 0, vk::Format::eR32G32Sfloat, 8},
                  vk::VertexInputAttributeDescription{2, 0, vk::Format::eR32Uint, 16},
                  vk::VertexInputAttributeDescription{3, 0, vk::Format::eR32Sfloat, 20}};
  d.set_sample_count(swapchain.sample_count());
  d.layout = layouts.quad_pipeline;
  d.render_pass = swapchain.render_pass;
  d.set_shaders(shader_code::quad_vert, shader_code::quad_frag);
  return std::make_unique<GraphicsPipeline>(context, d);
}

// The vertex layout comes from WorldQuadVertex itself, so it follows that type when it changes.
// Depth comparison and culling are dynamic, so a draw must set both after binding the pipeline.
std::unique_ptr<GraphicsPipeline> build_world_quad_pipeline(VulkanContext& context, const Layouts& layouts,
                                                            const Swapchain& swapchain) {
  PipelineDescription d;
  d.set_defaults();
  d.depth_stencil.depthWriteEnable = VK_FALSE;
  d.dynamic_states.push_back(vk::DynamicState::eDepthCompareOp);
  d.dynamic_states.push_back(vk::DynamicState::eCullMode);
  d.bindings = WorldQuadVertex::binding_descriptions();
  d.attributes = WorldQuadVertex::attribute_descriptions();
  d.set_sample_count(swapchain.sample_count());
  d.layout = layouts.world_quad_pipeline;
  d.render_pass = swapchain.render_pass;
  d.set_shaders(shader_code::world_quad_vert, shader_code::world_quad_frag);
  return std::make_unique<GraphicsPipeline>(context, d);
}

// The fragment shader is a parameter so that both builds of it can run over an otherwise identical
// pipeline. Depth test, depth write and culling are dynamic and have to be set by each command
// buffer that draws with it.
std::unique_ptr<GraphicsPipeline> build_object_pipeline(VulkanContext& context, const Layouts& layouts,
                                                        const Swapchain& swapchain,
                                                        const shader_code::SpirvCode& fragment) {
  PipelineDescription d;
  d.set_defaults();
  d.dynamic_states.push_back(vk::DynamicState::eDepthWriteEnable);
  d.dynamic_states.push_back(vk::DynamicState::eDepthTestEnable);
  d.dynamic_states.push_back(vk::DynamicState::eCullMode);
  d.bindings = {vk::VertexInputBindingDescription{0, 48, vk::VertexInputRate::eVertex}};
  d.attributes = {vk::VertexInputAttributeDescription{0, 0, vk::Format::eR32G32B32Sfloat, 0},
                  vk::VertexInputAttributeDescription{1, 0, vk::Format::eR32G32B32Sfloat, 12},
                  vk::VertexInputAttributeDescription{2, 0, vk::Format::eR32G32Sfloat, 24},
                  vk::VertexInputAttributeDescription{3, 0, vk::Format::eR32Sint, 32},
                  vk::VertexInputAttributeDescription{4, 0, vk::Format::eR32Sint, 36},
                  vk::VertexInputAttributeDescription{5, 0, vk::Format::eR32Sfloat, 40},
                  vk::VertexInputAttributeDescription{6, 0, vk::Format::eR32Uint, 44}};
  d.set_sample_count(swapchain.sample_count());
  d.layout = layouts.object_pipeline;
  d.render_pass = swapchain.render_pass;
  d.set_shaders(shader_code::object_vert, fragment);
  return std::make_unique<GraphicsPipeline>(context, d);
}

// Picks the build of the shader that the device can run: indexing the image array with a value
// that varies within a draw needs the non-uniform indexing feature.
const shader_code::SpirvCode& object_fragment(const VulkanContext& context) {
  return shader_code::object_frag_for(context.descriptor_indexing.sampled_image_array_non_uniform_indexing);
}

// Both frames' scene blocks and their set-0 descriptor sets.
struct SceneBinding {
  SceneBuffers buffers;
  std::array<vk::DescriptorSet, 2> sets;

  // The sets are allocated with the layout of the buffers object, while the pipelines are built
  // with Layouts::scene. Vulkan accepts that pairing only as long as the two layouts are defined
  // identically. Both frames get the same block, so the picture does not depend on which frame
  // index is current.
  SceneBinding(VulkanContext& context, Layouts& layouts, const SceneUniforms& block) : buffers(context) {
    sets = {layouts.allocate(buffers.layout), layouts.allocate(buffers.layout)};
    buffers.write_sets(sets);
    buffers.write(0, block);
    buffers.write(1, block);
  }
};

// The games' perspective over the swapchain's aspect, with the given lighting and view state.
SceneUniforms scene_for(const Swapchain& swapchain, const SceneLightingValues& lighting = {},
                        const ViewState& view = {}) {
  RenderCamera camera(1.0f);
  // The width is cast before dividing, so 320 x 240 gives 1.333 and not the integer 1.
  camera.set_perspective(0.60241574f, static_cast<float>(swapchain.extent.width) / swapchain.extent.height,
                         1.0f, 16776960.0f);
  return make_scene_uniforms(camera, view, lighting, static_cast<std::int32_t>(swapchain.extent.width),
                             static_cast<std::int32_t>(swapchain.extent.height), 0.95f, false);
}

// The object pipeline's set 1: its uniform block, eight copies of one sampler, the reflection
// image and every texture slot written.
void write_object_set(VulkanContext& context, vk::DescriptorSet set, const GpuBuffer& object_buffer,
                      vk::Sampler sampler, vk::ImageView reflection_view,
                      const std::vector<vk::DescriptorImageInfo>& slot_images) {
  // These local infos are only pointed at by the writes, so they have to stay alive through the
  // updateDescriptorSets call below. slot_images needs one entry for each texture slot if no slot
  // is to be left unwritten.
  const vk::DescriptorBufferInfo object_info{object_buffer.buffer, 0, VK_WHOLE_SIZE};
  const std::vector<vk::DescriptorImageInfo> samplers(8, vk::DescriptorImageInfo{sampler, {}, {}});
  const vk::DescriptorImageInfo reflection{sampler, reflection_view, vk::ImageLayout::eShaderReadOnlyOptimal};
  context.device.updateDescriptorSets(
      {write_buffer(set, 0, object_info), write_images(set, 1, vk::DescriptorType::eSampler, samplers),
       write_images(set, 2, vk::DescriptorType::eCombinedImageSampler, reflection),
       write_images(set, 3, vk::DescriptorType::eSampledImage, slot_images)},
      {});
}

// Records the swapchain's own render pass (its clear, its attachments) into the read-back target
// instead of the swapchain image.
void begin_readback_pass(Swapchain& swapchain, ReadbackTarget& target, std::uint32_t image_index,
                         vk::CommandBuffer command_buffer) {
  // begin_render_pass takes its framebuffer from this array, so exchanging the entry redirects the
  // pass without a second code path. The second swap comes right after the pass has begun: by then
  // the command holds the handle, and the on-screen pass and the later destruction need each
  // framebuffer back with its owner.
  std::swap(swapchain.framebuffers[image_index], target.framebuffer);
  swapchain.begin_render_pass(image_index, command_buffer);
  std::swap(swapchain.framebuffers[image_index], target.framebuffer);
}

// Records one frame around draw (inside the render pass), into the read-back target and onto the
// screen; returns false when the frame was skipped.
template <class Draw>
bool present_frame(SwapchainManager& manager, ReadbackTarget* target, Draw&& draw) {
  // A null command buffer after begin_frame is the manager's sign that the frame was skipped. In
  // that case nothing may be recorded and end_frame must not be called.
  vk::CommandBuffer cb;
  manager.begin_frame(cb);
  if (!cb) {
    return false;
  }
  // Looked up after begin_frame, since that call may have replaced the swapchain.
  Swapchain& swapchain = *manager.swapchain;
  if (target != nullptr) {
    // With a target, draw is recorded twice into the same command buffer, so it must bind what it
    // uses and set its dynamic states itself on each call. The copy comes after end_render_pass
    // because Vulkan does not allow copies inside a render pass.
    begin_readback_pass(swapchain, *target, manager.image_index, cb);
    draw(cb);
    swapchain.end_render_pass(cb);
    target->record_copy(cb);
  }
  // Runs with or without a target: the frame ends in a present, and this pass is what draws the
  // acquired image.
  swapchain.begin_render_pass(manager.image_index, cb);
  draw(cb);
  swapchain.end_render_pass(cb);
  manager.end_frame();
  return true;
}

// The first frame after the window system applied a resize. The driver may already have seen the
// resize and report the old swapchain out of date at the acquire; the manager then skips that
// frame and rebuilds at once, so a second try draws. Returns whether a frame was drawn.
template <class Draw>
bool present_after_resize(SwapchainManager& manager, ReadbackTarget* target, Draw&& draw) {
  // The second call is made only if the first one skipped its frame, so no more than one frame is
  // drawn.
  return present_frame(manager, target, draw) || present_frame(manager, target, draw);
}

// Compares red, green and blue and leaves alpha out. The tolerance applies to each channel by
// itself and allows for rounding in shading and blending.
bool near_colour(std::array<std::uint8_t, 4> a, std::array<int, 3> b, int tolerance = 2) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(int{a[i]} - b[i]) > tolerance) {
      return false;
    }
  }
  return true;
}

// std::to_string turns each byte into digits; streaming a uint8_t directly would print it as a
// character.
std::string describe_pixel(std::array<std::uint8_t, 4> p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
         std::to_string(p[3]);
}

// Fails a test during which the validation layer reported an error, even if the test's own checks
// pass. The error count is not reset here, so the difference from the start is compared. TearDown
// runs after the body's locals are gone, which means errors raised while destroying Vulkan objects
// are caught as well.
class FramePresentation : public testing::Test {
protected:
  void SetUp() override { errors_before = validation_error_count(); }
  void TearDown() override {
    EXPECT_EQ(validation_error_count(), errors_before) << "validation errors reported";
  }

  std::uint64_t errors_before = 0;
};

// What the pixel tests share: a window with its frames, the layouts and a read-back target.
struct PixelRig {
  // Members are initialised in the order of their declaration, not of this list: window, context,
  // display and resized, then the manager that uses them, then what hangs on its swapchain.
  PixelRig(int width, int height)
      : window(width, height),
        context(*window.context),
        manager(window.window, &resized, context, display),
        swapchain(*manager.swapchain),
        layouts(context),
        target(context, swapchain) {}

  // The order of these members matters. Each one uses some of those above it, and destruction runs
  // backwards, so the target and the layouts go before the manager, and the window with its
  // context goes last.
  GpuTestWindow window;
  VulkanContext& context;
  DisplaySettings display;
  // Declared before the manager, which gets its address: further down, it would be set to 0 only
  // after the manager had been constructed with it.
  std::uint8_t resized = 0;
  SwapchainManager manager;
  // Bound once to the first swapchain, so it holds only while the manager does not rebuild. The
  // tests that use this rig do not resize their window.
  Swapchain& swapchain;
  Layouts layouts;
  ReadbackTarget target;
};

// The object pipeline over a pixel rig, with the fragment shader the device runs.
struct ObjectPixelRig : PixelRig {
  // The base class is complete before the pipeline is built, and the pipeline is destroyed before
  // the layouts and the swapchain it was made from.
  ObjectPixelRig()
      : PixelRig(320, 240),
        pipeline(build_object_pipeline(context, layouts, swapchain, object_fragment(context))) {}
  std::unique_ptr<GraphicsPipeline> pipeline;
};

TEST_F(FramePresentation, PresentsTwoFramesInFlightAndRebuildsOnResize) {
  GpuTestWindow window(320, 240);
  VulkanContext& context = *window.context;
  DisplaySettings display;
  display.msaa_samples = 8;
  std::uint8_t resized = 0;
  SwapchainManager manager(window.window, &resized, context, display);

  // The expected count comes from the same fitting function and the device's limits, so the test
  // holds on a driver with or without 8 samples. If the count was lowered, the settings must show
  // the new value and be marked changed.
  SwapchainSettings expected;
  expected.sample_count = vk::SampleCountFlagBits::e8;
  fit_sample_count(expected, context.properties.limits.framebufferColorSampleCounts,
                   context.properties.limits.framebufferDepthSampleCounts);
  EXPECT_EQ(manager.swapchain->sample_count(), expected.sample_count);
  EXPECT_EQ(display.msaa_samples, static_cast<std::int32_t>(expected.sample_count));
  EXPECT_EQ(display.changed, expected.sample_count != vk::SampleCountFlagBits::e8 ? 1 : 0);
  const bool msaa = expected.sample_count != vk::SampleCountFlagBits::e1;
  // One multisampled colour target and one depth target serve every image.
  EXPECT_EQ(manager.swapchain->color_images.images.size(), msaa ? 1u : 0u);
  EXPECT_EQ(manager.swapchain->depth_images.images.size(), 1u);
  EXPECT_EQ(manager.swapchain->extent, (vk::Extent2D{320, 240}));
  EXPECT_TRUE(manager.command_buffers[0] && manager.command_buffers[1]);
  EXPECT_NE(manager.command_buffers[0], manager.command_buffers[1]);

  const auto nothing = [](vk::CommandBuffer) {};
  std::vector<std::uint32_t> frame_indexes;
  for (int i = 0; i < 6; ++i) {
    // Noted before the frame, since a completed frame moves the index on to the other slot.
    frame_indexes.push_back(manager.frame_index);
    ASSERT_TRUE(present_frame(manager, nullptr, nothing));
  }
  EXPECT_EQ(frame_indexes, (std::vector<std::uint32_t>{0, 1, 0, 1, 0, 1}));

  // The window's resized flag rebuilds before the next frame is drawn; the frame index keeps
  // counting.
  ASSERT_TRUE(test::resize_window(window.window, context, 400, 300));
  // Raised only after the surface has its new size, so the rebuild reads 400 x 300 and not the old
  // extent.
  resized = 1;
  ASSERT_TRUE(present_after_resize(manager, nullptr, nothing));
  EXPECT_EQ(resized, 0);
  EXPECT_EQ(manager.swapchain->extent, (vk::Extent2D{400, 300}));
  // Six frames brought the index back to 0 and the frame drawn after the resize makes it 1. A
  // skipped attempt would not count. Three more frames then lead through 0 and 1 to 0.
  EXPECT_EQ(manager.frame_index, 1u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(present_frame(manager, nullptr, nothing));
  }
  EXPECT_EQ(manager.frame_index, 0u);

  // The last frames may still be running, and the manager and its buffers are destroyed at the end
  // of this scope.
  context.device.waitIdle();
}

// Stand-ins for the driver's acquire and present results, so that the out-of-date and
// suboptimal paths run on a driver whose surface never reports them.
PFN_vkAcquireNextImageKHR real_acquire = nullptr;
PFN_vkQueuePresentKHR real_present = nullptr;
// The number of coming acquires that are to fail; it counts down to 0, after which the driver
// answers again.
int acquire_out_of_date_count = 0;
// What the next successful present is to report. It applies once and then falls back to
// VK_SUCCESS.
VkResult present_result = VK_SUCCESS;

// Fails without calling the driver, so no image is acquired and the semaphore is not signalled,
// which is also how a genuine out-of-date acquire leaves things. The manager therefore must not
// submit work that waits on that semaphore.
VKAPI_ATTR VkResult VKAPI_CALL acquire_out_of_date(VkDevice device, VkSwapchainKHR swapchain,
                                                   uint64_t timeout, VkSemaphore semaphore, VkFence fence,
                                                   uint32_t* index) {
  if (acquire_out_of_date_count > 0) {
    --acquire_out_of_date_count;
    return VK_ERROR_OUT_OF_DATE_KHR;
  }
  return real_acquire(device, swapchain, timeout, semaphore, fence, index);
}

// Presents for real first, so the frame is shown and its semaphore consumed, and only then swaps
// the result. An answer from the driver other than success is passed on unchanged.
VKAPI_ATTR VkResult VKAPI_CALL present_then_report(VkQueue queue, const VkPresentInfoKHR* info) {
  const VkResult real = real_present(queue, info);
  const VkResult reported = real == VK_SUCCESS ? present_result : real;
  present_result = VK_SUCCESS;
  return reported;
}

class SurfaceResults {
public:
  SurfaceResults() {
    real_acquire = VULKAN_HPP_DEFAULT_DISPATCHER.vkAcquireNextImageKHR;
    real_present = VULKAN_HPP_DEFAULT_DISPATCHER.vkQueuePresentKHR;
    VULKAN_HPP_DEFAULT_DISPATCHER.vkAcquireNextImageKHR = acquire_out_of_date;
    VULKAN_HPP_DEFAULT_DISPATCHER.vkQueuePresentKHR = present_then_report;
  }
  ~SurfaceResults() {
    VULKAN_HPP_DEFAULT_DISPATCHER.vkAcquireNextImageKHR = real_acquire;
    VULKAN_HPP_DEFAULT_DISPATCHER.vkQueuePresentKHR = real_present;
  }
};

TEST_F(FramePresentation, OutOfDateAndSuboptimalSurfacesRebuild) {
  GpuTestWindow window(320, 240);
  VulkanContext& context = *window.context;
  DisplaySettings display;
  std::uint8_t resized = 0;
  SwapchainManager manager(window.window, &resized, context, display);
  // Declared after the manager, so it is destroyed first and the manager is torn down with the
  // driver's own functions in place.
  SurfaceResults results;
  const auto nothing = [](vk::CommandBuffer) {};
  ASSERT_TRUE(present_frame(manager, nullptr, nothing));
  ASSERT_EQ(manager.frame_index, 1u);

  // An out-of-date acquire skips exactly one iteration, rebuilds, and leaves the frame index.
  ASSERT_TRUE(test::resize_window(window.window, context, 300, 200));
  // Kept only to compare addresses; the object it points to may be gone after the rebuild.
  const Swapchain* before = manager.swapchain.get();
  acquire_out_of_date_count = 1;
  vk::CommandBuffer cb;
  // begin_frame is called directly to look at the null command buffer. There is no end_frame to
  // match it, because a skipped frame has none.
  manager.begin_frame(cb);
  EXPECT_FALSE(cb);
  EXPECT_NE(manager.swapchain.get(), before);
  EXPECT_EQ(manager.swapchain->extent, (vk::Extent2D{300, 200}));
  EXPECT_EQ(manager.frame_index, 1u);
  ASSERT_TRUE(present_frame(manager, nullptr, nothing));
  EXPECT_EQ(manager.frame_index, 0u);

  // A suboptimal or out-of-date present still shows the frame, then rebuilds.
  for (VkResult reported : {VK_SUBOPTIMAL_KHR, VK_ERROR_OUT_OF_DATE_KHR}) {
    // Each result gets a width of its own, 352 or 288, so the extent checked below can only come
    // from the rebuild of that round.
    ASSERT_TRUE(test::resize_window(window.window, context, reported == VK_SUBOPTIMAL_KHR ? 352 : 288, 256));
    present_result = reported;
    const std::uint32_t index = manager.frame_index;
    ASSERT_TRUE(present_after_resize(manager, nullptr, nothing));
    EXPECT_EQ(manager.swapchain->extent, (vk::Extent2D{reported == VK_SUBOPTIMAL_KHR ? 352u : 288u, 256u}));
    // With two frames in flight the index is 0 or 1, and 1 - index is the other one: the frame
    // counts although its present reported a problem.
    EXPECT_EQ(manager.frame_index, 1 - index);
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(present_frame(manager, nullptr, nothing));
  }
  context.device.waitIdle();
}

TEST_F(FramePresentation, ClearColourAndDefaultPipelineReadBack) {
  PixelRig rig(320, 240);
  VulkanContext& context = rig.context;
  SwapchainManager& manager = rig.manager;
  Swapchain& swapchain = rig.swapchain;
  Layouts& layouts = rig.layouts;
  ReadbackTarget& target = rig.target;

  // The shared defaults with nothing changed but the shaders, layout, pass and sample count.
  PipelineDescription description;
  description.set_defaults();
  description.set_sample_count(swapchain.sample_count());
  description.layout = layouts.overlay_pipeline;
  description.render_pass = swapchain.render_pass;
  description.set_shaders(shader_code::overlay_vert, shader_code::overlay_frag);
  GraphicsPipeline pipeline(context, description);

  SceneBinding scene(context, layouts, scene_for(swapchain));
  TestTexture yellow(context, {255, 255, 0, 255});
  const vk::Sampler sampler = test::make_nearest_sampler(context);
  // Corners 0 left-bottom, 1 left-top, 2 right-bottom, 3 right-top: clockwise on screen. The
  // quad covers the top quarter (y up in device coordinates, the viewport flips it).
  const TestOverlayElement element{{{-0.5f, 0.5f}, {-0.5f, 1.0f}, {0.5f, 0.5f}, {0.5f, 1.0f}},
                                   {{0, 1}, {0, 0}, {1, 1}, {1, 0}}};
  auto element_buffer =
      test::make_host_buffer(context, vk::BufferUsageFlagBits::eUniformBuffer, &element, sizeof(element));
  // The pipeline layout has two sets: the scene goes to set 0, and this one, with the corner block
  // and the texture, to set 1.
  const vk::DescriptorSet set1 = layouts.allocate(layouts.overlay);
  const vk::DescriptorBufferInfo element_info{element_buffer->buffer, 0, VK_WHOLE_SIZE};
  const vk::DescriptorImageInfo image_info{sampler, yellow.view, vk::ImageLayout::eShaderReadOnlyOptimal};
  context.device.updateDescriptorSets(
      {write_buffer(set1, 0, element_info),
       write_images(set1, 1, vk::DescriptorType::eCombinedImageSampler, image_info)},
      {});

  // The low byte is red: 0x00204080 clears to red 0x80, green 0x40 and blue 0x20, the order used
  // in the expected value below. The setting is global, so each pixel test sets its own before
  // drawing.
  set_clear_color(0x00204080u);
  const auto draw = [&](vk::CommandBuffer cb) {
    pipeline.bind(cb);
    // The frame index is read while recording, so each frame binds the scene set of its own slot.
    cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, layouts.overlay_pipeline, 0,
                          {scene.sets[manager.frame_index], set1}, {});
    const std::array<float, 2> push{0.5f, 1.0f};
    cb.pushConstants(layouts.overlay_pipeline, vertex_stage | fragment_stage, 0, sizeof(push), push.data());
    // Six vertices with no vertex buffer bound: the positions can only come from the uniform block
    // in set 1.
    cb.draw(6, 1, 0, 0);
  };
  // The first frame goes to the target and the screen, the second to the screen alone, which takes
  // the draw through the other frame slot too.
  ASSERT_TRUE(present_frame(manager, &target, draw));
  ASSERT_TRUE(present_frame(manager, nullptr, draw));
  // The copy into the target runs on the device, so the pixels may be read only once it is idle.
  context.device.waitIdle();

  const std::uint32_t w = target.extent.width;
  const std::uint32_t h = target.extent.height;
  test::write_png(test::artifact_path("clear_colour_and_default_pipeline.png"), w, h, target.rgba());
  const std::array<int, 3> clear{0x80, 0x40, 0x20};
  // Device x from -0.5 to 0.5 and y from 0.5 to 1 become columns 80 to 240 and rows 0 to 60 of a
  // 320 x 240 image. The points are its middle, 160,30, and two near opposite corners, 84,2 and
  // 236,57, one in each triangle.
  for (auto [x, y] :
       {std::pair{w / 2, h / 8}, std::pair{w / 4 + 4, 2u}, std::pair{3 * w / 4 - 4, h / 4 - 3}}) {
    EXPECT_TRUE(near_colour(target.pixel(x, y), {255, 255, 0}))
        << x << "," << y << " " << describe_pixel(target.pixel(x, y));
  }
  // Points just outside the quad: 160,63 lies three rows below its lower edge at row 60, so a
  // viewport that is flipped wrongly or a little off shows up here.
  for (auto [x, y] : {std::pair{w / 2, 3 * h / 4}, std::pair{4u, h / 8}, std::pair{w - 4, 2u},
                      std::pair{w / 2, h / 4 + 3}}) {
    EXPECT_TRUE(near_colour(target.pixel(x, y), clear))
        << x << "," << y << " " << describe_pixel(target.pixel(x, y));
    // The top byte of the clear colour is 0, yet the pixels read back opaque, so that byte does
    // not serve as alpha.
    EXPECT_EQ(target.pixel(x, y)[3], 255);
  }
  context.device.destroySampler(sampler);
}

// Only creates the pipelines and draws nothing. A mismatch between a shader, its layout and the
// render pass would appear as a validation error, which the fixture checks at the end.
TEST_F(FramePresentation, EveryRendererPipelineBuildsFromItsDescription) {
  GpuTestWindow window(160, 120);
  VulkanContext& context = *window.context;
  Layouts layouts(context);
  std::uint8_t resized = 0;
  {
    DisplaySettings display;
    // Lives in a block of its own because a second manager follows on the same window, and a
    // Vulkan surface takes a new swapchain only when no other active one holds it.
    SwapchainManager manager(window.window, &resized, context, display);
    const Swapchain& swapchain = *manager.swapchain;
    const auto overlay = build_overlay_pipeline(context, layouts, swapchain);
    const auto quad = build_quad_pipeline(context, layouts, swapchain);
    const auto world_quad = build_world_quad_pipeline(context, layouts, swapchain);
    const auto object = build_object_pipeline(context, layouts, swapchain, object_fragment(context));
    for (const auto* p : {overlay.get(), quad.get(), world_quad.get(), object.get()}) {
      EXPECT_TRUE(p->pipeline);
      EXPECT_TRUE(p->vertex_module);
      EXPECT_TRUE(p->fragment_module);
    }
  }

  // A single-sample swapchain's two-attachment pass takes non-multisampled pipelines too.
  DisplaySettings single;
  single.msaa_samples = 1;
  SwapchainManager plain(window.window, &resized, context, single);
  EXPECT_EQ(plain.swapchain->sample_count(), vk::SampleCountFlagBits::e1);
  EXPECT_TRUE(plain.swapchain->color_images.images.empty());
  // One sample is supported everywhere, so the request needs no fitting and the settings stay
  // unmarked.
  EXPECT_EQ(single.changed, 0);
  // The earlier object pipeline cannot be reused: it was built for another render pass and
  // possibly another sample count.
  const auto object_plain =
      build_object_pipeline(context, layouts, *plain.swapchain, object_fragment(context));
  EXPECT_TRUE(object_plain->pipeline);
}

// An opaque object at the origin with identity frames and no texture selector.
ObjectUniforms plain_object() {
  // Value initialisation zeroes the fields not named below, among them flags and lod_flags, which
  // the shading test then sets one by one. Opacity has to be given, since it would otherwise be 0.
  ObjectUniforms object{};
  object.world = identity_matrix;
  object.view_world = identity_matrix;
  object.reflection_frame = identity_matrix;
  object.opacity = 1.0f;
  object.texture_selector = -1;
  return object;
}

// Draws slot 0 and the last slot (44) in one draw with the object pipeline over the given
// fragment shader and reads both back; leaves the rig's descriptor pool empty for the next use.
void sample_vertex_texture_slots(PixelRig& rig, const shader_code::SpirvCode& fragment,
                                 const char* artifact) {
  VulkanContext& context = rig.context;
  SwapchainManager& manager = rig.manager;
  Swapchain& swapchain = rig.swapchain;
  Layouts& layouts = rig.layouts;
  ReadbackTarget& target = rig.target;
  // Built anew in each call because the fragment shader is the one thing that differs between the
  // two runs.
  const auto pipeline = build_object_pipeline(context, layouts, swapchain, fragment);

  const SceneUniforms block = scene_for(swapchain);
  SceneBinding scene(context, layouts, block);

  // Slot 0 red, slot 44 green, every other slot blue: each array element is written, as devices
  // without partially bound descriptors require.
  TestTexture red(context, {255, 0, 0, 255});
  TestTexture green(context, {0, 255, 0, 255});
  TestTexture blue(context, {0, 0, 255, 255});
  const vk::Sampler sampler = test::make_nearest_sampler(context);

  ObjectUniforms object = plain_object();
  auto object_buffer =
      test::make_host_buffer(context, vk::BufferUsageFlagBits::eUniformBuffer, &object, sizeof(object));

  const vk::DescriptorSet set1 = layouts.allocate(layouts.object);
  // Starts with blue in each of the 45 slots and then replaces the first and the last, so a wrong
  // index gives blue instead of a colour that would pass. The sampler field stays empty because
  // samplers sit in a binding of their own.
  std::vector<vk::DescriptorImageInfo> images(
      layouts.slot_textures, vk::DescriptorImageInfo{{}, blue.view, vk::ImageLayout::eShaderReadOnlyOptimal});
  images[0].imageView = red.view;
  images[44].imageView = green.view;
  write_object_set(context, set1, *object_buffer, sampler, blue.view, images);

  // Two quads at view depth 5 in one draw: left half slot 0 with sampler 0, right half slot 44
  // with sampler 7, each chosen per vertex.
  const auto quad = [](float x0, float x1, std::int32_t slot, std::int32_t sampler_slot) {
    // All four corners share the texture coordinate 0.5, 0.5, and the textures are of a single
    // colour, so a pixel's colour depends only on the slot that was chosen.
    const auto v = [&](float x, float y) {
      return ObjectVertex{{x, y, 5.0f}, {0, 0, -1}, {0.5f, 0.5f}, slot, sampler_slot, 0.0f, 0xFFFFFFFFu};
    };
    // Two triangles that share the diagonal from x1,-1 to x0,1 and wind the same way.
    return std::array<ObjectVertex, 6>{v(x0, -1), v(x0, 1), v(x1, -1), v(x1, 1), v(x1, -1), v(x0, 1)};
  };
  std::vector<ObjectVertex> vertices;
  // Slot 44 and sampler 7 are the last elements of their arrays. Both quads go into one vertex
  // buffer and one draw, so the slot really varies within a draw.
  for (const auto& q : {quad(-1.2f, 0.0f, 0, 0), quad(0.0f, 1.2f, 44, 7)}) {
    vertices.insert(vertices.end(), q.begin(), q.end());
  }
  auto vertex_buffer = test::make_host_buffer(context, vk::BufferUsageFlagBits::eVertexBuffer,
                                              vertices.data(), vertices.size() * sizeof(ObjectVertex));

  set_clear_color(0);
  const auto draw = [&](vk::CommandBuffer cb) {
    pipeline->bind(cb);
    cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, layouts.object_pipeline, 0,
                          {scene.sets[manager.frame_index], set1}, {});
    // The pipeline leaves these three states dynamic, so they have no value until set here.
    // Culling is off, which makes the winding of the quads irrelevant.
    cb.setCullMode(vk::CullModeFlagBits::eNone);
    cb.setDepthTestEnable(VK_TRUE);
    cb.setDepthWriteEnable(VK_TRUE);
    cb.bindVertexBuffers(0, vertex_buffer->buffer, vk::DeviceSize{0});
    cb.draw(static_cast<std::uint32_t>(vertices.size()), 1, 0, 0);
  };
  ASSERT_TRUE(present_frame(manager, &target, draw));
  context.device.waitIdle();

  const std::uint32_t w = target.extent.width;
  const std::uint32_t h = target.extent.height;
  test::write_png(test::artifact_path(artifact), w, h, target.rgba());
  // x = 0.6 at depth 5 lands at ndc 0.6 * m00 / 5 on either side of the centre.
  const float ndc = 0.6f * block.projection[0] / 5.0f;
  // The quads reach from x = 0 to 1.2 on either side, so 0.6 is the middle of each and these
  // columns are far from any edge.
  const auto left = static_cast<std::uint32_t>((1.0f - ndc) * 0.5f * static_cast<float>(w));
  const auto right = static_cast<std::uint32_t>((1.0f + ndc) * 0.5f * static_cast<float>(w));
  EXPECT_TRUE(near_colour(target.pixel(left, h / 2), {255, 0, 0}))
      << describe_pixel(target.pixel(left, h / 2));
  EXPECT_TRUE(near_colour(target.pixel(right, h / 2), {0, 255, 0}))
      << describe_pixel(target.pixel(right, h / 2));
  // Row 2 lies above both quads, so it has to show the black clear colour.
  EXPECT_TRUE(near_colour(target.pixel(w / 2, 2), {0, 0, 0})) << describe_pixel(target.pixel(w / 2, 2));
  context.device.destroySampler(sampler);
  // Returns all sets at once, the two scene sets included, so the next call starts with an unused
  // pool. This is allowed because the device has been idle since the wait above.
  context.device.resetDescriptorPool(layouts.pool);
}

// Both builds of the object fragment shader over the full 45-slot layout: the non-uniform one and
// the constant-index one for devices without non-uniform indexing. They share one window and
// device: only the pipeline differs.
TEST_F(FramePresentation, ObjectShaderSamplesTheVertexTextureSlot) {
  // The rig is built once; each pass of the loop makes its own pipeline, textures and sets and
  // drops them again.
  PixelRig rig(320, 240);
  for (const auto& [fragment, artifact] :
       {std::pair{&shader_code::object_frag, "object_texture_slots.png"},
        std::pair{&shader_code::object_frag_constant_index, "object_texture_slots_constant_index.png"}}) {
    SCOPED_TRACE(artifact);
    sample_vertex_texture_slots(rig, *fragment, artifact);
  }
}

TEST_F(FramePresentation, WorldQuadsTakeFogByClipDepth) {
  // Clip-space z is the view depth times m22 plus m32 (about depth - 1): quads at clip depths, each
  // in its own column of the screen, white under black fog, so each shows 1 - f.
  struct Column {
    // The depth value the shader should see, and the grey level from 0 to 255 expected there.
    float clip_z;
    int expected;
  };
  struct FogCase {
    const char* name;
    // Table entry i is i / 64, or every entry 0.
    bool ramp;
    std::vector<Column> columns;
  };
  // A table of zero levels still runs on to full fog past its last step (f = t - 63 from clip
  // depth 2^16.75 on, t = 4 log2(z / 2)), and shows none before it.
  const FogCase cases[] = {
      {"ramp", true, {{2.0f, 255}, {4.0f, 239}, {8.0f, 223}, {300000.0f, 0}}},
      {"zero levels",
       false,
       {{8.0f, 255}, {60000.0f, 255}, {100000.0f, 255}, {115000.0f, 193}, {300000.0f, 0}}},
  };
  // Tracing the ramp: z = 4 gives t = 4, f = 4 / 64 and 255 * (1 - 0.0625) = 239; z = 8 gives t =
  // 8 and 223. With zero levels z = 100000 has t = 62.4, below 63, and stays white, while z =
  // 115000 has t = 63.245, so f = 0.245 leaves 193.
  for (const FogCase& fog : cases) {
    SCOPED_TRACE(fog.name);
    // A new window, device and pool for each case, so nothing carries over from the one before.
    PixelRig rig(320, 240);
    VulkanContext& context = rig.context;
    SwapchainManager& manager = rig.manager;
    Swapchain& swapchain = rig.swapchain;
    Layouts& layouts = rig.layouts;
    ReadbackTarget& target = rig.target;
    const auto pipeline = build_world_quad_pipeline(context, layouts, swapchain);

    SceneLightingValues lighting;
    lighting.fog_enabled = true;
    for (int i = 0; i < 64; ++i) lighting.fog_table[i] = fog.ramp ? static_cast<float>(i) / 64.0f : 0.0f;
    const SceneUniforms block = scene_for(swapchain, lighting);
    SceneBinding scene(context, layouts, block);

    TestTexture white(context, {255, 255, 255, 255});
    const vk::Sampler sampler = test::make_nearest_sampler(context);
    const vk::DescriptorSet set1 = layouts.allocate(layouts.world_quad);
    const vk::DescriptorImageInfo image_info{sampler, white.view, vk::ImageLayout::eShaderReadOnlyOptimal};
    context.device.updateDescriptorSets(
        write_images(set1, 0, vk::DescriptorType::eCombinedImageSampler, image_info), {});

    const float m00 = block.projection[0];
    const float m11 = block.projection[5];
    // The columns share 1.9 of the 2 device units across the screen, starting at -0.95: four
    // columns are 0.475 wide each, five are 0.38.
    const float column_width = 1.9f / static_cast<float>(fog.columns.size());
    const auto ndc_left = [&](std::size_t i) { return -0.95f + column_width * static_cast<float>(i); };
    std::vector<WorldQuadVertex> vertices;
    for (std::size_t i = 0; i < fog.columns.size(); ++i) {
      // Solves clip_z = z * m22 + m32 for the view depth z that gives the wanted clip depth.
      const float z = (fog.columns[i].clip_z - block.projection[14]) / block.projection[10];
      // The projection divides by the depth, so x is scaled up by z to land on the same screen
      // column at depth 2 and at depth 300000. The 0.02 on either side leaves a gap between
      // neighbours.
      const float x0 = (ndc_left(i) + 0.02f) * z / m00;
      const float x1 = (ndc_left(i) + column_width - 0.02f) * z / m00;
      const float y = 0.5f * z / m11;
      for (const auto& [x, yy] : {std::pair{x0, -y}, std::pair{x0, y}, std::pair{x1, y}, std::pair{x1, -y}}) {
        vertices.push_back(WorldQuadVertex{x, yy, z, 1.0f});
      }
    }
    std::vector<std::uint16_t> indices;
    for (std::uint16_t q = 0; q < fog.columns.size(); ++q) {
      const std::uint16_t v = static_cast<std::uint16_t>(q * 4);
      // Each quad is two triangles, 0-1-2 and 0-2-3, each followed by the same triangle in reverse
      // order. With back faces culled exactly one of each pair is drawn, so the quad shows from
      // either side.
      for (std::uint16_t i : {0, 1, 2, 2, 1, 0, 0, 2, 3, 3, 2, 0}) {
        indices.push_back(static_cast<std::uint16_t>(v + i));
      }
    }
    auto vertex_buffer = test::make_host_buffer(context, vk::BufferUsageFlagBits::eVertexBuffer,
                                                vertices.data(), vertices.size() * sizeof(WorldQuadVertex));
    auto index_buffer = test::make_host_buffer(context, vk::BufferUsageFlagBits::eIndexBuffer, indices.data(),
                                               indices.size() * sizeof(std::uint16_t));

    // Blue, with the top colour byte in the low-red packing. A missing quad therefore cannot pass
    // for white, grey or fully fogged black.
    set_clear_color(0x00FF0000u);
    const auto draw = [&](vk::CommandBuffer cb) {
      pipeline->bind(cb);
      cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, layouts.world_quad_pipeline, 0,
                            {scene.sets[manager.frame_index], set1}, {});
      // Comparison and culling are dynamic in this pipeline and have to be set before the draw.
      cb.setDepthCompareOp(vk::CompareOp::eLessOrEqual);
      cb.setCullMode(vk::CullModeFlagBits::eBack);
      const std::uint32_t cutout = 0;
      // The stage mask is the fragment stage alone, matching the range in world_quad_pipeline.
      cb.pushConstants(layouts.world_quad_pipeline, fragment_stage, 0, sizeof(cutout), &cutout);
      cb.bindVertexBuffers(0, vertex_buffer->buffer, vk::DeviceSize{0});
      cb.bindIndexBuffer(index_buffer->buffer, 0, vk::IndexType::eUint16);
      cb.drawIndexed(static_cast<std::uint32_t>(indices.size()), 1, 0, 0, 0);
    };
    ASSERT_TRUE(present_frame(manager, &target, draw));
    context.device.waitIdle();

    const std::uint32_t w = target.extent.width;
    const std::uint32_t h = target.extent.height;
    test::write_png(test::artifact_path(fog.ramp ? "world_quad_fog.png" : "world_quad_fog_zero_levels.png"),
                    w, h, target.rgba());
    for (std::size_t i = 0; i < fog.columns.size(); ++i) {
      const Column& c = fog.columns[i];
      const float middle = ndc_left(i) + 0.5f * column_width;
      // Turns a device coordinate from -1 to 1 into a pixel column: 0 gives w / 2.
      const auto x =
          static_cast<std::uint32_t>(middle * 0.5f * static_cast<float>(w) + 0.5f * static_cast<float>(w));
      const auto p = target.pixel(x, h / 2);
      EXPECT_TRUE(near_colour(p, {c.expected, c.expected, c.expected}, 3))
          << c.clip_z << ": " << describe_pixel(p);
    }
    // The quads cover device y from -0.5 to 0.5, the middle half of the rows, so row 4 must still
    // have the clear colour.
    EXPECT_TRUE(near_colour(target.pixel(w / 2, 4), {0, 0, 255})) << describe_pixel(target.pixel(w / 2, 4));
    context.device.destroySampler(sampler);
  }
}

TEST_F(FramePresentation, VirtualScreenQuadsKeepFourByThreeAndAnchorToTheSides) {
  // 16:9: the aspect correction is 0.75, the 640x480 screen fills the middle three quarters.
  PixelRig rig(384, 216);
  VulkanContext& context = rig.context;
  SwapchainManager& manager = rig.manager;
  Swapchain& swapchain = rig.swapchain;
  Layouts& layouts = rig.layouts;
  ReadbackTarget& target = rig.target;
  const auto pipeline = build_quad_pipeline(context, layouts, swapchain);

  RenderCamera camera(1.0f);
  const SceneUniforms block =
      make_scene_uniforms(camera, ViewState{}, SceneLightingValues{}, 384, 216, 1.0f, false);
  // 4:3 divided by 16:9 is 1.3333 / 1.7778 = 0.75. The pixel positions checked below all follow
  // from this value, so the test stops here if it differs.
  ASSERT_FLOAT_EQ(block.aspect_correction, 0.75f);
  SceneBinding scene(context, layouts, block);

  TestTexture white(context, {255, 255, 255, 255});
  const vk::Sampler sampler = test::make_nearest_sampler(context);
  // Uploaded as the quad pipeline's uniform block. The vertices below use the coordinate 128, and
  // 128 times a scale of 1/256 is 0.5, the middle of the texture.
  struct TextureInfo {
    float size[2];
    float scale[2];
  } info{{2, 2}, {1.0f / 256.0f, 1.0f / 256.0f}};
  auto info_buffer =
      test::make_host_buffer(context, vk::BufferUsageFlagBits::eUniformBuffer, &info, sizeof(info));
  const vk::DescriptorSet set1 = layouts.allocate(layouts.quad);
  const vk::DescriptorBufferInfo buffer_info{info_buffer->buffer, 0, VK_WHOLE_SIZE};
  const vk::DescriptorImageInfo image_info{sampler, white.view, vk::ImageLayout::eShaderReadOnlyOptimal};
  context.device.updateDescriptorSets(
      {write_buffer(set1, 0, buffer_info),
       write_images(set1, 1, vk::DescriptorType::eCombinedImageSampler, image_info)},
      {});

  // Three full-width bands of the virtual screen: centred (red), anchored left (green), anchored
  // right (blue, half transparent in the vertex colour, with the vertex-alpha flag).
  struct ScreenVertex {
    // Has to match the 24-byte vertex declared in build_quad_pipeline: four floats, the packed
    // colour at offset 16 and the last float at 20.
    float x, y, u, v;
    std::uint32_t color;
    float w;
  };
  struct Band {
    float y0, y1;
    std::uint32_t color;
    std::uint32_t flags;
  };
  // Colours have red in the low byte and alpha in the high one: 0xFF0000FF is red, 0xFF00FF00
  // green and 0x80FF0000 blue at alpha 0x80. The heights of 160 split the 480 virtual rows into
  // thirds.
  const Band bands[] = {
      {0, 160, 0xFF0000FFu, 0x0}, {160, 320, 0xFF00FF00u, 0x1}, {320, 480, 0x80FF0000u, 0x82}};
  std::vector<ScreenVertex> vertices;
  for (const Band& b : bands) {
    const auto v = [&](float x, float y) { return ScreenVertex{x, y, 128, 128, b.color, 1.0f}; };
    for (const auto& vertex :
         {v(0, b.y1), v(0, b.y0), v(640, b.y1), v(640, b.y0), v(640, b.y1), v(0, b.y0)}) {
      vertices.push_back(vertex);
    }
  }
  auto vertex_buffer = test::make_host_buffer(context, vk::BufferUsageFlagBits::eVertexBuffer,
                                              vertices.data(), vertices.size() * sizeof(ScreenVertex));

  set_clear_color(0);
  const auto draw = [&](vk::CommandBuffer cb) {
    pipeline->bind(cb);
    cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, layouts.quad_pipeline, 0,
                          {scene.sets[manager.frame_index], set1}, {});
    // The front face is dynamic in this pipeline, so it needs a value before the first draw.
    cb.setFrontFace(vk::FrontFace::eCounterClockwise);
    cb.bindVertexBuffers(0, vertex_buffer->buffer, vk::DeviceSize{0});
    // The flags are a push constant, which holds for a whole draw, so each band is a draw of its
    // own that starts at vertex i * 6.
    for (std::uint32_t i = 0; i < 3; ++i) {
      cb.pushConstants(layouts.quad_pipeline, vertex_stage | fragment_stage, 0, sizeof(std::uint32_t),
                       &bands[i].flags);
      cb.draw(6, 1, i * 6, 0);
    }
  };
  ASSERT_TRUE(present_frame(manager, &target, draw));
  context.device.waitIdle();

  const std::uint32_t w = target.extent.width;
  const std::uint32_t h = target.extent.height;
  test::write_png(test::artifact_path("virtual_screen_quads.png"), w, h, target.rgba());
  // Virtual y grows with device y, which the viewport puts at the top: band 0 is the bottom third.
  const std::uint32_t bottom = h * 5 / 6;
  // The rows picked are the centres of the three bands: 180, 108 and 36 of 216.
  const std::uint32_t middle = h / 2;
  const std::uint32_t top = h / 6;
  // The centred screen is 384 * 0.75 = 288 pixels wide and covers columns 48 to 336. Column 24 is
  // therefore black and column 72 red, and the mirrored columns 312 and 360 check the other side.
  EXPECT_TRUE(near_colour(target.pixel(w / 16, bottom), {0, 0, 0}))
      << describe_pixel(target.pixel(w / 16, bottom));
  EXPECT_TRUE(near_colour(target.pixel(w * 3 / 16, bottom), {255, 0, 0}))
      << describe_pixel(target.pixel(w * 3 / 16, bottom));
  EXPECT_TRUE(near_colour(target.pixel(w - w * 3 / 16, bottom), {255, 0, 0}));
  EXPECT_TRUE(near_colour(target.pixel(w - w / 16, bottom), {0, 0, 0}));
  // Anchored left: moved left by (1 - 0.75) x bias 1.0 in device units, to the window's edge.
  EXPECT_TRUE(near_colour(target.pixel(w / 16, middle), {0, 255, 0}))
      << describe_pixel(target.pixel(w / 16, middle));
  // Shifted to the left edge, the band ends at column 288, so column 360 stays black.
  EXPECT_TRUE(near_colour(target.pixel(w - w / 16, middle), {0, 0, 0}))
      << describe_pixel(target.pixel(w - w / 16, middle));
  // Anchored right, with the vertex alpha 0x80 over black.
  EXPECT_TRUE(near_colour(target.pixel(w - w / 16, top), {0, 0, 128}))
      << describe_pixel(target.pixel(w - w / 16, top));
  // Shifted to the right edge, the band begins at column 96, so column 24 stays black.
  EXPECT_TRUE(near_colour(target.pixel(w / 16, top), {0, 0, 0})) << describe_pixel(target.pixel(w / 16, top));
  context.device.destroySampler(sampler);
}

TEST_F(FramePresentation, ObjectShadingByLightAndDepthNudge) {
  ObjectPixelRig rig;
  VulkanContext& context = rig.context;
  SwapchainManager& manager = rig.manager;
  Swapchain& swapchain = rig.swapchain;
  Layouts& layouts = rig.layouts;
  ReadbackTarget& target = rig.target;
  const auto& pipeline = rig.pipeline;

  SceneLightingValues lighting;
  // The light runs along +z, so a normal of 0,0,-1 has the dot product -1 with it and 0,0,1 has
  // +1; these are the two ends of the shading range.
  lighting.light_direction = {0.0f, 0.0f, 1.0f};
  ViewState view;
  view.ambient_level = 0.5f;
  const SceneUniforms block = scene_for(swapchain, lighting, view);
  SceneBinding scene(context, layouts, block);

  TestTexture white(context, {255, 255, 255, 255});
  TestTexture blue(context, {0, 0, 255, 255});
  const vk::Sampler sampler = test::make_nearest_sampler(context);

  // Object 0: an environment-mapped LOD with no reflection flags (light shading, mode 1).
  // Object 1: a plain LOD nudged one unit nearer (node flags 0x1000800).
  std::array<ObjectUniforms, 2> objects{plain_object(), plain_object()};
  objects[0].lod_flags = 0x2;
  objects[1].flags = 0x1000800;
  std::array<std::unique_ptr<GpuBuffer>, 2> object_buffers;
  std::array<vk::DescriptorSet, 2> sets;
  std::vector<vk::DescriptorImageInfo> images(
      layouts.slot_textures,
      vk::DescriptorImageInfo{{}, white.view, vk::ImageLayout::eShaderReadOnlyOptimal});
  // Slot 1 is the only blue one, so blue on screen can come only from the quad that object 1 draws
  // with that slot.
  images[1].imageView = blue.view;
  // Each object has its own uniform buffer and its own set, because the draws switch objects by
  // binding another set 1. The buffers are kept in an array so that they outlive the frame.
  for (std::size_t i = 0; i < 2; ++i) {
    object_buffers[i] = test::make_host_buffer(context, vk::BufferUsageFlagBits::eUniformBuffer, &objects[i],
                                               sizeof(ObjectUniforms));
    sets[i] = layouts.allocate(layouts.object);
    write_object_set(context, sets[i], *object_buffers[i], sampler, white.view, images);
  }

  // Object 0, three columns at depth 5: normal against the light (d = -1, full brightness),
  // normal along it (d = 1, the ambient level), and shade -10 keeping its red vertex colour.
  // Object 1: a blue quad over the right column at the same depth, drawn first; the nudge makes
  // it win against the later column.
  const auto quad = [](float x0, float x1, float z, std::array<float, 3> normal, float shade,
                       std::uint32_t color, std::int32_t slot) {
    const auto v = [&](float x, float y) {
      return ObjectVertex{{x, y, z}, {normal[0], normal[1], normal[2]}, {0.5f, 0.5f}, slot, 0, shade, color};
    };
    return std::array<ObjectVertex, 6>{v(x0, -1), v(x0, 1), v(x1, -1), v(x1, 1), v(x1, -1), v(x0, 1)};
  };
  std::vector<ObjectVertex> vertices;
  // The order fixes the vertex ranges used when drawing: 0 to 17 are the three columns of object
  // 0, and 18 to 23 the blue quad of object 1.
  for (const auto& q : {quad(-1.5f, -0.5f, 5, {0, 0, -1}, 0.0f, 0xFFFFFFFFu, 0),
                        quad(-0.5f, 0.5f, 5, {0, 0, 1}, 0.0f, 0xFFFFFFFFu, 0),
                        quad(0.5f, 1.5f, 5, {0, 0, 1}, -10.0f, 0xFF0000FFu, 0),
                        quad(0.5f, 1.5f, 5, {0, 0, -1}, 0.0f, 0xFFFFFFFFu, 1)}) {
    vertices.insert(vertices.end(), q.begin(), q.end());
  }
  auto vertex_buffer = test::make_host_buffer(context, vk::BufferUsageFlagBits::eVertexBuffer,
                                              vertices.data(), vertices.size() * sizeof(ObjectVertex));

  set_clear_color(0);
  const auto draw = [&](vk::CommandBuffer cb) {
    pipeline->bind(cb);
    cb.setCullMode(vk::CullModeFlagBits::eNone);
    cb.setDepthTestEnable(VK_TRUE);
    cb.setDepthWriteEnable(VK_TRUE);
    cb.bindVertexBuffers(0, vertex_buffer->buffer, vk::DeviceSize{0});
    cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, layouts.object_pipeline, 0,
                          {scene.sets[manager.frame_index], sets[1]}, {});
    // Drawn first and with depth writes on, so the nearer depth is already stored when object 0
    // follows. Drawn last, the quad would cover the red column by depth in any case, and the test
    // could not show that later fragments are rejected.
    cb.draw(6, 1, 18, 0);
    cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, layouts.object_pipeline, 0,
                          {scene.sets[manager.frame_index], sets[0]}, {});
    cb.draw(18, 1, 0, 0);
  };
  ASSERT_TRUE(present_frame(manager, &target, draw));
  context.device.waitIdle();

  const std::uint32_t w = target.extent.width;
  const std::uint32_t h = target.extent.height;
  test::write_png(test::artifact_path("object_shading.png"), w, h, target.rgba());
  // Converts x at view depth 5 to a pixel column: x * m00 / 5 is the device coordinate, which is
  // then mapped from -1..1 to 0..w.
  const auto column = [&](float x) {
    return static_cast<std::uint32_t>((1.0f + x * block.projection[0] / 5.0f) * 0.5f * static_cast<float>(w));
  };
  EXPECT_TRUE(near_colour(target.pixel(column(-1.0f), h / 2), {255, 255, 255}))
      << describe_pixel(target.pixel(column(-1.0f), h / 2));
  // The normal runs along the light, so only the ambient level of 0.5 is left: 255 * 0.5 = 127.5,
  // read back as 128.
  EXPECT_TRUE(near_colour(target.pixel(column(0.0f), h / 2), {128, 128, 128}))
      << describe_pixel(target.pixel(column(0.0f), h / 2));
  EXPECT_TRUE(near_colour(target.pixel(column(1.0f), h / 2), {0, 0, 255}))
      << describe_pixel(target.pixel(column(1.0f), h / 2));
  // The nudged quad sits at view depth 4, so the red column still shows between x = 0.5 seen
  // at depth 5 and at depth 4.
  const std::uint32_t sliver = (column(0.5f) + column(0.5f * 5.0f / 4.0f)) / 2;
  // An edge at x = 0.5 seen from depth 4 falls where x = 0.625 lies at depth 5. The red column
  // starts at 0.5, so the strip from 0.5 to 0.625 is not covered by blue, and the sample is taken
  // halfway across it.
  EXPECT_TRUE(near_colour(target.pixel(sliver, h / 2), {255, 0, 0}))
      << describe_pixel(target.pixel(sliver, h / 2));
  context.device.destroySampler(sampler);
}

// The program's own path: the manager over the Window, whose event watch raises the resized flag.
TEST_F(FramePresentation, ProgramWindowResizeRebuildsBeforeTheNextFrame) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    // The block makes the window, the context and the manager go away before SDL_QuitSubSystem
    // closes the video system they depend on.
    test::TempDir dir("tvl-frames-window");
    Config config(dir / "tarnvale.toml", false);
    config.display.mode = WindowMode::windowed;
    config.display.width = 320;
    config.display.height = 240;
    config.display.size_set = 1;
    // More samples than the device is expected to offer, so that the manager has to lower the
    // value and mark the settings as changed.
    config.display.msaa_samples = 64;
    Window window(&config, "Tarnvale 0.7.0");
    VulkanContext context(window);
    test::keep_software_driver_loaded();
    // Cleared after the window and the context exist, so the 1 checked below can only come from
    // the manager.
    config.display.changed = 0;
    SwapchainManager manager(window, context, config);
    EXPECT_EQ(manager.swapchain->sample_count(), manager.settings.sample_count);
    EXPECT_EQ(config.display.msaa_samples, static_cast<std::int32_t>(manager.settings.sample_count));
    EXPECT_EQ(config.display.changed, 1);

    const auto nothing = [](vk::CommandBuffer) {};
    ASSERT_TRUE(present_frame(manager, nullptr, nothing));
    window.set_size(400, 300);
    // The window's event watch raises the flag once the resize event arrives; the surface has the
    // new size by then too.
    ASSERT_TRUE(test::wait_for_window_events([&] {
      // Both conditions are needed: the flag tells the manager to rebuild, and the surface must
      // already report 400 x 300, or the new swapchain would get the old size.
      return window.resized == 1 &&
             context.physical_device.getSurfaceCapabilitiesKHR(context.surface).currentExtent ==
                 vk::Extent2D{400, 300};
    }));
    ASSERT_TRUE(present_after_resize(manager, nullptr, nothing));
    // The manager clears the window's flag when it rebuilds, so the next frame does not rebuild
    // again.
    EXPECT_EQ(window.resized, 0);
    EXPECT_EQ(manager.swapchain->extent, (vk::Extent2D{400, 300}));
    ASSERT_TRUE(present_frame(manager, nullptr, nothing));
    // Work in flight has to finish before the end of the block destroys the manager and the
    // context.
    context.device.waitIdle();
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
} // namespace tvl
