// Recording a video: one frame for each display frame, at the display's own
// rate (exactly 125875/1796 a second), or at a rate of `settings.rate`
// frames a second, where each frame is the one on the display at that
// instant.
#pragma once

#include <string>

#include "frontend/files/formats.h"
#include "frontend/files/video_writer.h"

namespace frontend {

// The encoders each video format needs.
inline constexpr const char h264Encoder[] = "libx264";
inline constexpr const char vp9Encoder[] = "libvpx-vp9";
inline constexpr const char ffv1Encoder[] = "ffv1";

// The statuses of a Writer.
int recordH264(const std::string& path, const RecordSettings& settings, std::string& error);
int recordVp9(const std::string& path, const RecordSettings& settings, std::string& error);
int recordFfv1(const std::string& path, const RecordSettings& settings, std::string& error);

}  // namespace frontend
