/*
 * Answers two questions about a decoded picture: what it looks like as RGB, and which matrix and
 * offset turn its sampled planes into RGB. The luma weights feed the conversion, so a new colour
 * matrix needs just a case there.
 */
#include "remote/OrloRemotePicture.h"

QImage OrloRemotePicture::toImage() const {
    return m_planes ? m_planes->toImage() : m_rgb;
}

// Bt601 leaves the switch for the final return, which also serves a value outside the enum.
std::array<double, 2> OrloRemotePicture::lumaWeights(Matrix matrix) {
    switch (matrix) {
    case Matrix::Bt709:
        return {0.2126, 0.0722};
    case Matrix::Bt2020:
        return {0.2627, 0.0593};
    case Matrix::Bt601:
        break;
    }
    return {0.299, 0.114};
}

OrloRemotePicture::YuvToRgb OrloRemotePicture::yuvToRgb(Matrix matrix, bool fullRange) {
    const auto [kr, kb] = lumaWeights(matrix);
    const double kg = 1 - kr - kb;
    // Samples arrive as code / 255: limited range spans 16..235 (luma) and 16..240 (chroma).
    const double ys = fullRange ? 1.0 : 255.0 / 219.0;
    // Limited luma code 16 gives 16/219 - 16/219 = 0 and code 235 gives 219/219 = 1.
    const double yo = fullRange ? 0.0 : -16.0 / 219.0;
    const double cs = fullRange ? 1.0 : 255.0 / 224.0;
    const double co = fullRange ? -128.0 / 255.0 : -128.0 / 224.0;
    // R = Y + 2(1 - Kr) Cr, B = Y + 2(1 - Kb) Cb, G from the rest.
    const double rv = 2 * (1 - kr);
    const double bu = 2 * (1 - kb);
    // Solving Y = Kr R + Kg G + Kb B for G gives these; for Bt601, gu is about -0.344.
    const double gu = -2 * kb * (1 - kb) / kg;
    const double gv = -2 * kr * (1 - kr) / kg;
    const double rows[3][3] = {{1, 0, rv}, {1, gu, gv}, {1, bu, 0}};
    YuvToRgb out;
    for (int r = 0; r < 3; ++r) {
        out.m(r, 0) = float(rows[r][0] * ys);
        out.m(r, 1) = float(rows[r][1] * cs);
        out.m(r, 2) = float(rows[r][2] * cs);
        out.offset[size_t(r)] = float(rows[r][0] * yo + (rows[r][1] + rows[r][2]) * co);
    }
    return out;
}
