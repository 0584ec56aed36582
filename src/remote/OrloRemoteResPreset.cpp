/*
 * Keeps the stream size presets in one table and answers every lookup from it. A preset object
 * holds just its enum value; text and size are fetched by searching the rows, and parsing runs the
 * same search on the text. Row order matters, because it is the order of the full list and the
 * fallback picks a row by position.
 */
#include "remote/OrloRemoteResPreset.h"

namespace {

struct PresetRow {
    OrloRemoteResPreset::Case value;
    const char16_t *raw;
    int w;
    int h;
};

constexpr PresetRow kRows[] = {
    {OrloRemoteResPreset::p480, u"480p", 854, 480},     {OrloRemoteResPreset::p720, u"720p", 1280, 720},
    {OrloRemoteResPreset::p1080, u"1080p", 1920, 1080}, {OrloRemoteResPreset::k2, u"2K", 2560, 1440},
    {OrloRemoteResPreset::k4, u"4K", 3840, 2160},       {OrloRemoteResPreset::native, u"Gốc", 0, 0},
};

const PresetRow &rowFor(OrloRemoteResPreset::Case value) {
    for (const PresetRow &row : kRows) {
        if (row.value == value) {
            return row;
        }
    }
    // A value with no row is treated as 1080p, so inserting a row above it means changing this
    // index.
    return kRows[2];
}

} // namespace

QString OrloRemoteResPreset::rawValue() const {
    return QString::fromUtf16(rowFor(m_case).raw);
}

int OrloRemoteResPreset::maxW() const {
    return rowFor(m_case).w;
}

int OrloRemoteResPreset::maxH() const {
    return rowFor(m_case).h;
}

QString OrloRemoteResPreset::displayLabel(const QString &lang) const {
    // The native row's raw text is already Vietnamese, so just that language shows it unchanged.
    // The match is exact: "vi-VN" gets "Native".
    if (m_case == native) {
        return lang == QLatin1String("vi") ? rawValue() : QStringLiteral("Native");
    }
    return rawValue();
}

QList<OrloRemoteResPreset> OrloRemoteResPreset::allCases() {
    QList<OrloRemoteResPreset> out;
    for (const PresetRow &row : kRows) {
        out.append(OrloRemoteResPreset(row.value));
    }
    return out;
}

std::optional<OrloRemoteResPreset> OrloRemoteResPreset::fromRawValue(const QString &raw) {
    for (const PresetRow &row : kRows) {
        if (raw == QString::fromUtf16(row.raw)) {
            return OrloRemoteResPreset(row.value);
        }
    }
    return std::nullopt;
}
