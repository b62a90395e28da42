#pragma once

#include "ParameterSetting.h"
#include "RenderArguments.h"
#include "RenderScore.h"
#include "RenderSound.h"
#include "RenderTuning.h"
#include "ScoreRenderer.h"
#include "WavWriter.h"

#include <iosfwd>

// The offline renderer behind tavrel-render: MIDI in, the real processor, a WAV file out.
// Everything except main() lives in this library so that the tests can drive each step.
namespace render
{
// The whole tool: returns the process exit status (0 success, 1 render or file error, 2 bad usage).
// `out` gets the summary, `err` the errors and the progress bar (drawn only when `err` is a
// terminal, as the caller says).
int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool errIsTerminal);

// Makes every running and later render stop at its next block (safe to call from a signal handler).
void requestCancel() noexcept;
} // namespace render
