#include "UserWavetable.h"

#include "RealFft.h"

#include <algorithm>
#include <cmath>

namespace wt
{
std::shared_ptr<const UserTable> UserTable::build (std::vector<float> frames)
{
    if (frames.empty() || frames.size() % frameSize != 0 || frames.size() / frameSize > (std::size_t) maxUserFrames)
        return nullptr;
    float rawPeak = 0.0f;
    for (const float v : frames)
    {
        if (! std::isfinite (v))
            return nullptr;
        rawPeak = std::max (rawPeak, std::abs (v));
    }
    // Frames far beyond full scale are brought down first, so that no level can overflow a
    // float; the table's one gain makes up for it.
    const float prescale = rawPeak > 16.0f ? 1.0f / rawPeak : 1.0f;

    std::shared_ptr<UserTable> table (new UserTable());
    table->frameCount = (int) (frames.size() / frameSize);
    table->levels.resize ((std::size_t) table->frameCount * numLevels * levelStride);

    RealFft fft (11);
    std::vector<double> re (frameSize / 2 + 1), im (re.size()), workRe (re.size()), workIm (re.size()), cycle (frameSize);
    std::vector<float> input (frameSize);

    // Levels exactly as the factory bank makes them, without its per-level normalisation: the
    // table's one gain is applied once every frame is known.
    double loudest = 0.0;
    for (int f = 0; f < table->frameCount; ++f)
    {
        const float* frame = frames.data() + (std::size_t) f * frameSize;
        for (int i = 0; i < frameSize; ++i)
            input[(size_t) i] = frame[i] * prescale;
        fft.forward (input.data(), re.data(), im.data());

        // Harmonics no level keeps are dropped, so a quiet level above the highest one present
        // is the level above it again and is copied rather than transformed.
        int highest = 0;
        for (int n = 1; n < frameSize / 2; ++n)
            if (std::abs (re[(size_t) n]) + std::abs (im[(size_t) n]) > 0.0)
                highest = n;

        for (int m = 0; m < numLevels; ++m)
        {
            float* dst = table->levels.data() + ((std::size_t) f * numLevels + (std::size_t) m) * levelStride;
            const int top = (frameSize / 2) >> m;
            if (m > 0 && top >= highest)
            {
                std::copy (dst - levelStride, dst, dst);
                continue;
            }
            std::fill (workRe.begin(), workRe.end(), 0.0);
            std::fill (workIm.begin(), workIm.end(), 0.0);
            std::copy (re.begin() + 1, re.begin() + top + 1, workRe.begin() + 1);
            std::copy (im.begin() + 1, im.begin() + top + 1, workIm.begin() + 1);
            workRe[frameSize / 2] = re[frameSize / 2];
            workIm[frameSize / 2] = im[frameSize / 2];
            fft.inverse (workRe.data(), workIm.data(), cycle.data());

            for (int i = 0; i < frameSize; ++i)
            {
                dst[i] = (float) cycle[(size_t) i];
                if (m == 0)
                    loudest = std::max (loudest, std::abs (cycle[(size_t) i]));
            }
            dst[frameSize] = dst[0];
        }
    }

    // A silent table stays silent rather than amplifying rounding noise.
    const float gain = loudest > 1.0e-6 ? (float) (0.9 / loudest) : 1.0f;
    for (auto& v : table->levels)
        v *= gain;

    table->raw = std::move (frames);
    return table;
}
} // namespace wt
