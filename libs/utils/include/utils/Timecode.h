#pragma once

#include <cstdint>
#include <string>

// SMPTE timecode arithmetic. Rates are numerator / denominator frames per second; 30000/1001 and
// 60000/1001 count in drop-frame form, 24000/1001 as 24 frames per second. A zero rate gives
// the zero timecode and 0 frames.

void FramesToDropFrameTimecode2997(int64_t frames, int& hours, int& minutes, int& seconds, int& frame);
void FramesToDropFrameTimecode5994(int64_t frames, int& hours, int& minutes, int& seconds, int& frame);
void FramesToTimecode(int64_t frames, int64_t rateNum, int64_t rateDen, int& hours, int& minutes, int& seconds,
                      int& frame);
// "hh:mm:ss:ff", each field at least two digits.
std::string FramesToTimecodeString(int64_t frames, int64_t rateNum, int64_t rateDen);

// Reads up to four fields separated by ':' or ';', the last one being the frames.
void ParseTimecodeString(const std::string& text, int& hours, int& minutes, int& seconds, int& frame);

int64_t DropFrameTimecodeToFrames2997(int hours, int minutes, int seconds, int frame);
int64_t DropFrameTimecodeToFrames5994(int hours, int minutes, int seconds, int frame);
int64_t TimecodeToFrames(int64_t rateNum, int64_t rateDen, int hours, int minutes, int seconds, int frame);
int64_t TimecodeStringToFrames(const std::string& text, int64_t rateNum, int64_t rateDen);
