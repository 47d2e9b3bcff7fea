#pragma once

namespace oblanto {

// How a picture fills its frame: fit letterboxes, fill crops, stretch ignores the aspect ratio.
enum class ContentMode { fit, fill, stretch };

}  // namespace oblanto
