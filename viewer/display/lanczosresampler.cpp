/*
 * Resizes images of four 8-bit channels with a windowed-sine kernel, first vertically into float
 * rows, then horizontally into bytes. scaleImageLanczos prepares the QImages and calls resample,
 * which derives step and offset for both axes, lets AxisPlan pick a kernel and first source
 * position per output coordinate, and then runs both passes strip by strip. The plans point into
 * the KernelCache objects, so the caches must outlive them. The row functions have a portable and
 * an AVX2 form, chosen at run time.
 */
#include "lanczosresampler.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The AVX2 functions carry their own target attribute, so the rest of the file can be built for
// processors without it.
#define ZIMBREL_HAVE_AVX2_PATH 1
#endif

// Eight-float vectors pass between always-inlined helpers only; no ABI crosses them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

typedef float Vec8 __attribute__((vector_size(32)));
// Rows and kernels are read at addresses that need not be multiples of 32. The lowered alignment
// keeps the compiler from using aligned loads, which would fault there.
typedef float Vec8Unaligned __attribute__((vector_size(32), aligned(4)));
typedef float Vec4 __attribute__((vector_size(16)));
typedef uint8_t Bytes8 __attribute__((vector_size(8)));

constexpr int kSubdivisions = 1000;
// One slot more than the subdivisions, because rounding a fraction such as 0.9996 yields slot
// 1000.
constexpr int kSlots = kSubdivisions + 1;
constexpr double kCentreEpsilon = 2.3e-13;

struct AlignedFree {
    // Memory from the aligned form of new must go back through the matching aligned delete.
    void operator()(float *p) const { ::operator delete[](p, std::align_val_t(32)); }
};

// A float buffer that only grows, 32-byte aligned.
class FloatBuffer
{
public:
    // Growing discards the old contents and invalidates pointers handed out before; new floats are
    // uninitialised.
    float *reserve(size_t count)
    {
        if (count > m_size) {
            m_data.reset(new (std::align_val_t(32)) float[count]);
            m_size = count;
        }
        return m_data.get();
    }

private:
    std::unique_ptr<float[], AlignedFree> m_data;
    size_t m_size = 0;
};

// The kernels of one axis: one per quantized fractional position, computed on
// first use; each weight is stored four times (one per channel).
class KernelCache
{
public:
    KernelCache(double a, double scale)
    {
        // `scale` is the number of source pixels per output pixel. When reducing, the kernel
        // widens by that factor to take in all the pixels it merges: a = 4 and scale 2 give d =
        // 0.5, radius 8 and 16 taps. When enlarging, the radius stays at a.
        const double d = scale <= 1.0 ? 1.0 : 1.0 / scale;
        m_alpha = M_PI * d;
        m_beta = m_alpha / a;
        m_radius = a / d;
        m_halfWidth = int(std::ceil(m_radius));
        // The count is even by construction. The row functions rely on this, as they take taps in
        // pairs and read tap k + 1 without a check.
        m_taps = 2 * m_halfWidth;
        // Space for all slots is reserved at once, 32032 floats at 8 taps, so the pointers
        // returned by kernel() stay valid for the life of the cache.
        m_base = m_weights.reserve(size_t(kSlots) * m_taps * 4);
        m_ready.assign(kSlots, false);
    }

    int halfWidth() const { return m_halfWidth; }
    int taps() const { return m_taps; }

    const float *kernel(int slot)
    {
        float *k = m_base + size_t(slot) * m_taps * 4;
        // The first request for a slot writes to the cache without a lock; resample builds its own
        // caches for each call.
        if (!m_ready[slot]) {
            compute(slot, k);
            m_ready[slot] = true;
        }
        return k;
    }

private:
    void compute(int slot, float *out) const
    {
        const double x = 1.0 - double(slot) / kSubdivisions;
        // Tap k lies at distance t0 + k from the output position. With slot 250 and a half width
        // of 4, x is 0.75 and the taps run from -3.25 to 3.75.
        const double t0 = -m_halfWidth + x;
        // Sines by the math library for the first tap and the one before it; the
        // others follow from sin(t + p) = 2 cos(p) sin(t) - sin(t - p).
        double sinAlphaPrev = std::sin(m_alpha * (t0 - 1.0));
        double sinAlpha = std::sin(m_alpha * t0);
        double sinBetaPrev = std::sin(m_beta * (t0 - 1.0));
        double sinBeta = std::sin(m_beta * t0);
        const double stepAlpha = 2.0 * std::cos(m_alpha);
        const double stepBeta = 2.0 * std::cos(m_beta);

        std::vector<float> w(static_cast<size_t>(m_taps));
        double sum = 0.0;
        for (int k = 0; k < m_taps; ++k) {
            const double t = t0 + k;
            // At the centre the quotient would be 0 / 0; its limit there is alpha * beta. Constant
            // factors of the kernel are left out, since the normalisation below cancels them.
            double weight = std::abs(t) < kCentreEpsilon ? m_alpha * m_beta : sinAlpha * sinBeta / (t * t);
            // Rounding the radius up can put an outermost tap outside the kernel, where the
            // formula is no longer zero. With radius 5.2 and half width 6, slot 0 has its last tap
            // at 6, which must not count. The inner taps cannot lie outside.
            if ((k == 0 && t < -m_radius) || (k == m_taps - 1 && t > m_radius))
                weight = 0.0;
            w[k] = float(weight);
            sum += double(w[k]);
            const double nextAlpha = stepAlpha * sinAlpha - sinAlphaPrev;
            sinAlphaPrev = sinAlpha;
            sinAlpha = nextAlpha;
            const double nextBeta = stepBeta * sinBeta - sinBetaPrev;
            sinBetaPrev = sinBeta;
            sinBeta = nextBeta;
        }
        // Dividing by the sum makes the weights add up to 1, so an evenly coloured area keeps its
        // value. The sum is taken over the values already rounded to float, the ones actually
        // stored.
        const double inverse = 1.0 / sum;
        for (int k = 0; k < m_taps; ++k) {
            const float normalised = float(double(w[k]) * inverse);
            // With four copies, one eight-float load holds the weights for two whole pixels in the
            // horizontal pass. The vertical pass reads just the first copy.
            for (int c = 0; c < 4; ++c)
                out[k * 4 + c] = normalised;
        }
    }

    double m_alpha;
    double m_beta;
    double m_radius;
    int m_halfWidth;
    int m_taps;
    FloatBuffer m_weights;
    float *m_base = nullptr;
    std::vector<bool> m_ready;
};

// For every output coordinate its kernel and first source coordinate, counted in
// the source extended by replicated edge pixels.
struct AxisPlan {
    int marginBefore = 0;
    int marginAfter = 0;
    std::vector<int> first;
    std::vector<const float *> kernel;

    void build(int sourceSize, int outputSize, double scale, double offset, KernelCache &cache)
    {
        const int g = cache.halfWidth();
        // The margins count how far the outermost kernels reach past the source. Doubling 10
        // pixels to 20 with half width 4 gives scale 0.5 and offset -0.25, and so 4 extra pixels
        // on either side.
        marginBefore = std::max(0, g - int(std::floor(offset)) - 1);
        const double last = (outputSize - 1) * scale + offset;
        marginAfter = std::max(0, int(std::floor(last)) + g - sourceSize + 1);
        first.resize(size_t(outputSize));
        kernel.resize(size_t(outputSize));
        for (int j = 0; j < outputSize; ++j) {
            const double p = j * scale + offset;
            const double whole = std::floor(p);
            // A fraction rounded up to 1 needs no carry into `whole`: the kernel of slot 1000 is
            // centred one tap further right than that of slot 0.
            const int slot = int(kSubdivisions * (p - whole) + 0.5);
            kernel[j] = cache.kernel(slot);
            // Adding the margin turns a source coordinate into one of the extended row. In the
            // doubling example, output 0 has p = -0.25, slot 750 and first = -1 + 4 - 4 + 1 = 0.
            first[j] = int(whole) + marginBefore - g + 1;
        }
    }
};

inline __attribute__((always_inline)) Vec8 loadBytes(const uint8_t *p)
{
    Bytes8 b;
    // Copying exactly eight bytes works at any address and reads nothing beyond them.
    std::memcpy(&b, p, sizeof b);
    return __builtin_convertvector(b, Vec8);
}

inline __attribute__((always_inline)) Vec8 loadFloats(const float *p)
{
    return *reinterpret_cast<const Vec8Unaligned *>(p);
}

// The values of an intermediate row from `x` on, one at a time.
inline void verticalRowTail(const uint8_t *const *rows, const float *kernel, int taps, int x, int floats, float *out)
{
    for (; x < floats; ++x) {
        // Even and odd taps stay apart here too, following the summing order of the vector loops.
        float even = 0.0f, odd = 0.0f;
        for (int k = 0; k < taps; k += 2) {
            even += kernel[k * 4] * float(rows[k][x]);
            odd += kernel[(k + 1) * 4] * float(rows[k + 1][x]);
        }
        out[x] = even + odd;
    }
}

// One intermediate row: the weighted sum of `taps` source rows, even and odd taps
// summed apart and added at the end.
void verticalRowGeneric(const uint8_t *const *rows, const float *kernel, int taps, int floats, float *out)
{
    int x = 0;
    // Each round covers 32 channel values, or 8 pixels, and the bound keeps the 8-byte loads
    // inside the row. A row of 10 pixels has 40 values: one round here and 8 values in the tail.
    for (; x + 32 <= floats; x += 32) {
        Vec8 e0 = {}, e1 = {}, e2 = {}, e3 = {}, o0 = {}, o1 = {}, o2 = {}, o3 = {};
        for (int k = 0; k < taps; k += 2) {
            const float we = kernel[k * 4];
            const float wo = kernel[(k + 1) * 4];
            const uint8_t *re = rows[k] + x;
            const uint8_t *ro = rows[k + 1] + x;
            e0 += we * loadBytes(re);
            e1 += we * loadBytes(re + 8);
            e2 += we * loadBytes(re + 16);
            e3 += we * loadBytes(re + 24);
            o0 += wo * loadBytes(ro);
            o1 += wo * loadBytes(ro + 8);
            o2 += wo * loadBytes(ro + 16);
            o3 += wo * loadBytes(ro + 24);
        }
        *reinterpret_cast<Vec8Unaligned *>(out + x) = e0 + o0;
        *reinterpret_cast<Vec8Unaligned *>(out + x + 8) = e1 + o1;
        *reinterpret_cast<Vec8Unaligned *>(out + x + 16) = e2 + o2;
        *reinterpret_cast<Vec8Unaligned *>(out + x + 24) = e3 + o3;
    }
    verticalRowTail(rows, kernel, taps, x, floats, out);
}

inline __attribute__((always_inline)) uint32_t toBytes(Vec4 v)
{
#if defined(__SSE2__)
    // Kernels have negative weights, so sums near sharp edges can fall below 0 or rise above 255.
    // Clamping comes before the conversion, which leaves the two packing steps nothing to
    // saturate.
    __m128 clamped = _mm_min_ps(_mm_max_ps(reinterpret_cast<__m128 &>(v), _mm_setzero_ps()), _mm_set1_ps(255.0f));
    __m128i ints = _mm_cvtps_epi32(clamped); // current mode: nearest, ties to even
    __m128i words = _mm_packs_epi32(ints, ints);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
    uint32_t result = 0;
    for (int c = 0; c < 4; ++c)
        result |= uint32_t(std::nearbyint(std::clamp(v[c], 0.0f, 255.0f))) << (8 * c);
    return result;
#endif
}

// One destination row from one intermediate row whose margins are filled. Taps
// are taken two at a time: even taps land in the low half of the vector, odd in
// the high half.
void horizontalRowGeneric(const float *row, const int *first, const float *const *kernels, int taps, int width,
                   uint8_t *out)
{
    for (int u = 0; u < width; ++u) {
        // first[u] counts pixels of the extended row, hence the factor of 4 for floats. The
        // margins guarantee that all taps from there on lie inside the row.
        const float *src = row + size_t(first[u]) * 4;
        const float *kernel = kernels[u];
        Vec8 acc = {};
        for (int k = 0; k < taps; k += 2)
            acc += loadFloats(src + k * 4) * loadFloats(kernel + k * 4);
        // Each half holds the four channel sums of its own taps; adding the halves completes the
        // pixel.
        const Vec4 low = {acc[0], acc[1], acc[2], acc[3]};
        const Vec4 high = {acc[4], acc[5], acc[6], acc[7]};
        const uint32_t pixel = toBytes(low + high);
        std::memcpy(out + size_t(u) * 4, &pixel, 4);
    }
}

#if defined(ZIMBREL_HAVE_AVX2_PATH)
// The same two passes with AVX2 and FMA: eight bytes widened to eight floats in
// two instructions, one fused multiply-add per eight channel values.
__attribute__((target("avx2,fma"))) inline __m256 widenBytes(const uint8_t *p)
{
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))));
}

__attribute__((target("avx2,fma"))) void verticalRowAvx2(const uint8_t *const *rows, const float *kernel, int taps,
                                                          int floats, float *out)
{
    int x = 0;
    for (; x + 32 <= floats; x += 32) {
        __m256 e0 = _mm256_setzero_ps(), e1 = e0, e2 = e0, e3 = e0, o0 = e0, o1 = e0, o2 = e0, o3 = e0;
        for (int k = 0; k < taps; k += 2) {
            const __m256 we = _mm256_set1_ps(kernel[k * 4]);
            const __m256 wo = _mm256_set1_ps(kernel[(k + 1) * 4]);
            const uint8_t *re = rows[k] + x;
            const uint8_t *ro = rows[k + 1] + x;
            // A fused multiply-add rounds once instead of twice, so intermediate values may differ
            // in their last bits from those of the generic version.
            e0 = _mm256_fmadd_ps(we, widenBytes(re), e0);
            e1 = _mm256_fmadd_ps(we, widenBytes(re + 8), e1);
            e2 = _mm256_fmadd_ps(we, widenBytes(re + 16), e2);
            e3 = _mm256_fmadd_ps(we, widenBytes(re + 24), e3);
            o0 = _mm256_fmadd_ps(wo, widenBytes(ro), o0);
            o1 = _mm256_fmadd_ps(wo, widenBytes(ro + 8), o1);
            o2 = _mm256_fmadd_ps(wo, widenBytes(ro + 16), o2);
            o3 = _mm256_fmadd_ps(wo, widenBytes(ro + 24), o3);
        }
        _mm256_storeu_ps(out + x, _mm256_add_ps(e0, o0));
        _mm256_storeu_ps(out + x + 8, _mm256_add_ps(e1, o1));
        _mm256_storeu_ps(out + x + 16, _mm256_add_ps(e2, o2));
        _mm256_storeu_ps(out + x + 24, _mm256_add_ps(e3, o3));
    }
    // Whole groups of eight left over from the wide loop are handled here. As a row holds four
    // values per pixel, at most one pixel remains for the scalar tail.
    for (; x + 8 <= floats; x += 8) {
        __m256 e = _mm256_setzero_ps(), o = e;
        for (int k = 0; k < taps; k += 2) {
            e = _mm256_fmadd_ps(_mm256_set1_ps(kernel[k * 4]), widenBytes(rows[k] + x), e);
            o = _mm256_fmadd_ps(_mm256_set1_ps(kernel[(k + 1) * 4]), widenBytes(rows[k + 1] + x), o);
        }
        _mm256_storeu_ps(out + x, _mm256_add_ps(e, o));
    }
    verticalRowTail(rows, kernel, taps, x, floats, out);
}

__attribute__((target("avx2,fma"))) void horizontalRowAvx2(const float *row, const int *first,
                                                            const float *const *kernels, int taps, int width,
                                                            uint8_t *out)
{
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
    for (int u = 0; u < width; ++u) {
        const float *src = row + size_t(first[u]) * 4;
        const float *kernel = kernels[u];
        __m256 acc = _mm256_setzero_ps();
        for (int k = 0; k < taps; k += 2)
            acc = _mm256_fmadd_ps(_mm256_loadu_ps(src + k * 4), _mm256_loadu_ps(kernel + k * 4), acc);
        // The low half carries the even taps and the high half the odd ones, as in the generic
        // version.
        __m128 sum = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
        sum = _mm_min_ps(_mm_max_ps(sum, zero), top);
        const __m128i ints = _mm_cvtps_epi32(sum); // current mode: nearest, ties to even
        const __m128i words = _mm_packs_epi32(ints, ints);
        const int pixel = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(out + size_t(u) * 4, &pixel, 4);
    }
}

bool processorHasAvx2()
{
    // Both features are required because the functions are compiled for both. The static keeps the
    // answer, so later rows pay for no new query.
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}
#endif

void verticalRow(const uint8_t *const *rows, const float *kernel, int taps, int floats, float *out)
{
#if defined(ZIMBREL_HAVE_AVX2_PATH)
    if (processorHasAvx2())
        return verticalRowAvx2(rows, kernel, taps, floats, out);
#endif
    verticalRowGeneric(rows, kernel, taps, floats, out);
}

void horizontalRow(const float *row, const int *first, const float *const *kernels, int taps, int width,
                   uint8_t *out)
{
#if defined(ZIMBREL_HAVE_AVX2_PATH)
    if (processorHasAvx2())
        return horizontalRowAvx2(row, first, kernels, taps, width, out);
#endif
    horizontalRowGeneric(row, first, kernels, taps, width, out);
}

// A positive option is the step itself, zero derives the step from the two sizes, and a negative
// one gives its magnitude as the step and leaves out the centring offset.
void derive(double optionScale, double optionOffset, int sourceSize, int outputSize, double *scale, double *offset)
{
    // The centring term (scale - 1) / 2 lines up pixel centres: at scale 2 the offset is 0.5, so
    // output 0 lies midway between source pixels 0 and 1. An option of -2 also steps by 2 but
    // starts at optionOffset.
    if (optionScale > 0.0)
        *scale = optionScale;
    else if (optionScale == 0.0)
        *scale = double(sourceSize) / double(outputSize);
    else
        *scale = -optionScale;
    *offset = optionOffset + (optionScale < 0.0 ? 0.0 : (*scale - 1.0) / 2.0);
}

// Sets round-to-nearest for the calling thread and restores the caller's mode.
class NearestRounding
{
public:
    NearestRounding() : m_saved(std::fegetround()) { std::fesetround(FE_TONEAREST); }
    // As a destructor this also covers the early returns of resample.
    ~NearestRounding() { std::fesetround(m_saved); }

private:
    int m_saved;
};

}

int LanczosResampler::stripHeight(int destinationHeight, int extendedRowFloats, int sourceStride, int sourceHeight)
{
    // The height is chosen so that the strip's float rows plus its share of the source bytes come
    // to about 5500000 bytes. For 1000 output rows, 4000 floats per row and a 2000-row source with
    // stride 8000, that is 5500000000 / 32000001, or 171 rows.
    const qint64 numerator = qint64(destinationHeight) * 5500000;
    const qint64 denominator = 4 * qint64(extendedRowFloats) * destinationHeight + qint64(sourceStride) * sourceHeight + 1;
    qint64 height = std::max<qint64>(numerator / denominator, 8);
    // This limit follows the minimum of 8, so an output of 5 rows gets a strip of 5.
    height = std::min<qint64>(height, destinationHeight);
    return int(height);
}

int LanczosResampler::resample(const uint8_t *source, int sourceWidth, int sourceHeight, uint8_t *destination,
                               int destinationWidth, int destinationHeight, int, const LanczosOptions *options)
{
    static const LanczosOptions defaults;
    // Kernels and the byte conversion both follow round-to-nearest, whatever the caller's mode.
    NearestRounding rounding;
    const LanczosOptions &o = options ? *options : defaults;
    // Refused arguments return 0 and leave the destination untouched; otherwise the result is the
    // number of rows written.
    if (source == destination || !source || !destination || sourceWidth < 0 || sourceHeight < 0
        || destinationWidth < 1 || destinationHeight < 1 || o.kernelSize < 2.0)
        return 0;
    // Strides are in bytes, and a value below 1 stands for rows without padding.
    const int sourceStride = o.sourceStride < 1 ? 4 * sourceWidth : o.sourceStride;
    const int destinationStride = o.destinationStride < 1 ? 4 * destinationWidth : o.destinationStride;
    if (sourceWidth == 0 || sourceHeight == 0) {
        // An empty source yields zero pixels. Padding bytes at the end of destination rows are not
        // written.
        for (int v = 0; v < destinationHeight; ++v)
            std::memset(destination + size_t(v) * destinationStride, 0, size_t(destinationWidth) * 4);
        return destinationHeight;
    }

    double sx, ox, sy, oy;
    derive(o.horizontalScale, o.horizontalOffset, sourceWidth, destinationWidth, &sx, &ox);
    derive(o.verticalScale, o.verticalOffset, sourceHeight, destinationHeight, &sy, &oy);

    KernelCache verticalCache(o.kernelSize, sy);
    std::unique_ptr<KernelCache> ownHorizontal;
    // Kernels depend only on kernel size and step, so equal steps on both axes can share one
    // cache.
    if (sx != sy)
        ownHorizontal = std::make_unique<KernelCache>(o.kernelSize, sx);
    KernelCache &horizontalCache = ownHorizontal ? *ownHorizontal : verticalCache;

    AxisPlan vertical, horizontal;
    vertical.build(sourceHeight, destinationHeight, sy, oy, verticalCache);
    horizontal.build(sourceWidth, destinationWidth, sx, ox, horizontalCache);

    const int extendedWidth = horizontal.marginBefore + sourceWidth + horizontal.marginAfter;
    const int rowFloats = 4 * extendedWidth;
    const int strip = stripHeight(destinationHeight, rowFloats, sourceStride, sourceHeight);
    const int verticalTaps = verticalCache.taps();
    const int horizontalTaps = horizontalCache.taps();

    FloatBuffer stripBuffer;
    // One strip of intermediate rows is allocated and reused; the last strip may fill only part of
    // it.
    float *rows = stripBuffer.reserve(size_t(strip) * rowFloats);
    std::vector<const uint8_t *> sourceRows(static_cast<size_t>(verticalTaps));

    for (int top = 0; top < destinationHeight; top += strip) {
        const int bottom = std::min(destinationHeight, top + strip);
        for (int v = top; v < bottom; ++v) {
            // Undoing the margin gives a real source row, which may be negative.
            const int firstRow = vertical.first[v] - vertical.marginBefore;
            for (int k = 0; k < verticalTaps; ++k) {
                // Clamping repeats the edge rows through their pointers, without copying. Eight
                // taps from row -4 read rows 0, 0, 0, 0, 0, 1, 2 and 3.
                const int r = std::clamp(firstRow + k, 0, sourceHeight - 1);
                sourceRows[k] = source + size_t(r) * sourceStride;
            }
            float *row = rows + size_t(v - top) * rowFloats;
            verticalRow(sourceRows.data(), vertical.kernel[v], verticalTaps, 4 * sourceWidth,
                        row + 4 * horizontal.marginBefore);
        }
        for (int v = top; v < bottom; ++v) {
            float *row = rows + size_t(v - top) * rowFloats;
            const float *firstPixel = row + 4 * horizontal.marginBefore;
            // The vertical pass fills only the middle of the row, so both margins must be set
            // before the horizontal pass reads them.
            for (int m = 0; m < horizontal.marginBefore; ++m)
                std::memcpy(row + 4 * m, firstPixel, 4 * sizeof(float));
            const float *lastPixel = firstPixel + 4 * (sourceWidth - 1);
            for (int m = 0; m < horizontal.marginAfter; ++m)
                std::memcpy(row + 4 * (horizontal.marginBefore + sourceWidth + m), lastPixel, 4 * sizeof(float));
            horizontalRow(row, horizontal.first.data(), horizontal.kernel.data(), horizontalTaps, destinationWidth,
                          destination + size_t(v) * destinationStride);
        }
    }
    return destinationHeight;
}

QImage scaleImageLanczos(const QImage &image, int width, int height)
{
    // A null image is returned for an empty target size, and also when the result cannot be
    // allocated.
    if (width < 1 || height < 1)
        return QImage();
    const QImage source = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    QImage result(width, height, QImage::Format_ARGB32);
    if (result.isNull())
        return QImage();
    LanczosOptions options;
    // QImage may pad its scan lines, so the actual strides are passed on.
    options.sourceStride = int(source.bytesPerLine());
    options.destinationStride = int(result.bytesPerLine());
    // This gives 8 taps per axis when enlarging and 16 when halving.
    options.kernelSize = 4.0;
    // A null source has no pixels; its pointer is null, so the resampler would refuse it.
    if (source.isNull()) {
        // In ARGB32 the value 0 is a fully transparent pixel.
        result.fill(0);
        return result;
    }
    LanczosResampler::resample(source.constBits(), source.width(), source.height(), result.bits(), width, height, 4,
                               &options);
    return result;
}
