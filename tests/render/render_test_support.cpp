// Renderer test fixtures: window, context, log capture and read-back.
#include "render_test_support.hpp"

#include <SDL.h>
#include <spdlog/sinks/ostream_sink.h>

#include "render/gpu_buffer.hpp"

namespace tvl::test {

// Supplies log capture, SDL start-up, a GPU fixture and buffer read-back for renderer tests.
// LogCapture replaces the default spdlog logger for its lifetime and restores the previous one
// when destroyed, so nested captures must end in reverse order. GpuTest compares the validation
// error count from before the window exists with the count after it is gone.
LogCapture::LogCapture() : stream(std::make_shared<std::ostringstream>()), previous(spdlog::default_logger())
{
    // The sink keeps a reference to the stream, which must outlive any logging through it.
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*stream);
    auto logger = std::make_shared<spdlog::logger>("capture", sink);
    // Message text alone, without time or level, so tests can compare whole lines.
    logger->set_pattern("%v");
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

LogCapture::~LogCapture()
{
    spdlog::set_default_logger(previous);
}

// Works on a copy of the text, so it can be called repeatedly; a message containing newlines
// yields several entries.
std::vector<std::string> LogCapture::lines() const
{
    std::vector<std::string> out;
    std::istringstream in(stream->str());
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

bool init_sdl_video()
{
    // An X server that resets after its last client left refuses connections for a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
        // Twenty failures take about two seconds.
        SDL_Delay(100);
    }
    return false;
}

void GpuTest::SetUp()
{
    // Taken before the device exists, so errors during its creation count too.
    errors_before = validation_error_count();
    gpu = std::make_unique<GpuTestWindow>(320, 240);
    window = gpu->window;
    context = gpu->context.get();
}

void GpuTest::TearDown()
{
    if (context) {
        EXPECT_TRUE(context->validation_enabled) << "tests run with TARNVALE_VALIDATION=1";
    }
    context = nullptr;
    window = nullptr;
    // Destroyed before the final count, which therefore includes errors raised by teardown.
    gpu.reset();
    EXPECT_EQ(validation_error_count(), errors_before) << "the validation layer reported errors";
}

// The source buffer needs transfer-source usage. Coherent memory makes the copied bytes visible
// without an invalidate, and the result is copied out before readback is freed.
std::vector<uint8_t> read_buffer(VulkanContext& context, vk::Buffer buffer, vk::DeviceSize size)
{
    GpuBuffer readback(context, size, vk::BufferUsageFlagBits::eTransferDst,
                       vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent,
                       k_allocation_mapped | k_allocation_host_access_random);
    const auto cb = begin_single_time_commands(context.command_pool, context.device);
    cb.copyBuffer(buffer, readback.buffer, vk::BufferCopy{0, 0, size});
    context.end_single_time_commands(cb);
    const auto* bytes = static_cast<const uint8_t*>(readback.mapped);
    return {bytes, bytes + size};
}

} // namespace tvl::test
