#pragma once

// The safe writer lives with the engine, whose MIDI-learn defaults are user files too; the preset
// code reaches it under its old name.
#include "../engine/AtomicFileWrite.h"
