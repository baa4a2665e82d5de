// Private to the movie graph: a demuxer over one file of the game folder, read through our
// own I/O context so that the framework never opens a name by itself.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace plat::movie {

// The demuxers a movie may use. Formats that name other files or addresses (playlists,
// concatenation lists, image sequences) are not among them.
inline constexpr const char* kMovieFormats = "avi,asf,mpeg,mpegts,mpegvideo,mov,matroska,ogg";

// Opens the file and reads its stream information. Null when the name is refused, the file is
// missing, or no listed demuxer accepts it. The context owns the file: CloseMovieInput frees
// both.
AVFormatContext* OpenMovieInput(const char* name);
void CloseMovieInput(AVFormatContext* input);

}  // namespace plat::movie
