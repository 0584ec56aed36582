#pragma once

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

// Prepares a staged video for upload (re-encoded to H.264/AAC in an MP4 whose index comes first, at a
// size picked from a short ladder), draws its thumbnail and describes file sizes to the user.
namespace OrloVideoHelper {

// The export presets of the size ladder. The fixed-size ones cap the frame at 1920 x 1080 or
// 1280 x 720 (either orientation); the medium and low ones are smaller boxes with lower quality.
enum class ExportPreset { Preset1920x1080, Preset1280x720, MediumQuality, LowQuality };

// Shared with the compression worker; set it to true to stop a running compression. A cancelled
// compression deletes its partial output and gives the source back, as a failed one does.
using CancelFlag = std::shared_ptr<std::atomic_bool>;
CancelFlag makeCancelFlag();

// File names of compressed copies: "ovalin_upload_" + upper-case UUID + ".mp4" in the temp folder.
inline constexpr const char *kUploadFilePrefix = "ovalin_upload_";

// Compresses the video off the GUI thread and resumes on the caller's thread when done. Gives the
// compressed temporary copy, else the source when compression was not possible (or was cancelled),
// else nothing when the source no longer exists. When the result differs from the source the caller
// owns it and deletes it after use.
QCoro::Task<std::optional<QUrl>> compressVideoForUpload(QUrl url, bool highClarity, CancelFlag cancel = {});

// The same export, run on the calling thread (used by the worker above and by the benchmark).
std::optional<QUrl> compressVideoForUploadBlocking(const QUrl &url, bool highClarity,
                                                   const CancelFlag &cancel = {});

// Presets that fit a video of the given coded frame size: the fixed sizes only when the frame is at
// least that large (no upscaling), medium and low for any video. No video gives none.
QList<ExportPreset> compatiblePresets(std::optional<QSize> codedVideoSize);
// The first ladder entry among the compatible ones, else the medium-quality preset.
ExportPreset choosePreset(const QList<ExportPreset> &compatible, bool highClarity);
// Output frame for a coded frame under a preset: aspect kept, never enlarged, even dimensions.
QSize presetFrameSize(ExportPreset preset, QSize codedSize);

// An upright frame near 0.2 s, at most 480 x 480 with the aspect kept; a null image when none can be
// made (missing file, not a video).
QImage generateThumbnail(const QUrl &url);

// Size of the file in bytes, 0 when unknown.
qint64 fileSizeBytes(const QUrl &url);

// "1.5 MB" from one MiB up, else whole KiB of at least 1 ("2 KB"); "0 MB" for 0 or less. Always a
// full stop as the decimal separator.
QString formatByteSize(qint64 bytes);

} // namespace OrloVideoHelper
