// What the open routine tells the user about a file, for every container, in one place: the
// heading of the information list and the reasons a file does not open.
#pragma once

#include <string>

#include "a_vfw/a_vfw.h"

// "AVI file info:" for a file the AVIFile interface took, "Video file info:" for one the player
// library took; for a file neither took, the name decides (an `.avi` name: "AVI file info:").
std::string FactsHeading(const TVideoFacts& facts, const std::string& path);
// Why the facts of `path` could not be read, e.g. "the file is empty".
std::string OpenFailureReason(HRESULT result, const std::string& path);
// `Cannot open "clip.mp4": the file is empty.`
std::string OpenFailureText(HRESULT result, const std::string& path);
// A sentence as the second half of another: "The file is damaged." gives "the file is damaged".
std::string SentenceTail(const std::string& sentence);
// A file's name in quotes, as every message names it.
std::string Quoted(const std::string& path);
// `Cannot play "clip.mkv": <the device's reason>.` (the reason's first letter made small)
std::string PlayFailureText(const std::string& deviceReason, const std::string& path);
