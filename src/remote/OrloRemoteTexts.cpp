/*
 * Gives a text in English or Vietnamese from one fixed table of pairs. The first Vietnamese
 * request turns the table into a hash, and each lookup needs the exact English string, so callers
 * must pass a text letter for letter as the table has it. A text without a row comes back in
 * English, with no error.
 */
#include "remote/OrloRemoteTexts.h"

#include <QHash>

namespace {

// Both point to string literals, which last for the whole run and end in a zero character;
// QString::fromUtf16 finds the length by that zero.
struct Row {
    const char16_t *en;
    const char16_t *vi;
};

// The English column is the key, so a change of wording here must also be made where the text is
// used, or Vietnamese users will see English. If two rows had the same English text, the later one
// would win.
constexpr Row kRows[] = {
    // session and connection
    {u"Connecting to PC...", u"Đang kết nối tới PC..."},
    {u"Starting Vistrel on PC...", u"Đang khởi động Vistrel trên PC..."},
    {u"Not paired to a computer yet. Pair via QR first.",
     u"Chưa ghép nối với máy tính. Hãy quét mã QR trước."},
    {u"Vistrel is not installed on PC. Enable Remote Desktop in Ovalin Desktop.",
     u"PC chưa bật Vistrel. Hãy mở Ovalin trên PC để kích hoạt Điều khiển màn hình từ xa."},
    {u"Unable to connect to PC Vistrel (:18770). Check Wi-Fi/firewall or wake your PC.",
     u"Không thể kết nối luồng màn hình PC (:18770). Hãy kiểm tra Wi-Fi/tường lửa hoặc đảm bảo PC đang "
     u"thức."},
    // screen
    {u"Show KB", u"Mở phím"},
    {u"Hide KB", u"Ẩn phím"},
    {u"Left Click", u"Chuột trái"},
    {u"Right Click", u"Chuột phải"},
    {u"Drag", u"Giữ kéo"},
    {u"Dragging", u"Đang giữ kéo"},
    // top bar and card
    {u"Connecting", u"Đang kết nối"},
    {u"Trackpad", u"Chuột ảo"},
    {u"Touch", u"Chạm trực tiếp"},
    {u"Keys", u"Phím"},
    {u"Shortcuts", u"Phím tắt"},
    {u"Connecting to PC screen...", u"Đang kết nối màn hình PC..."},
    {u"Retry", u"Thử lại"},
    {u"Close", u"Đóng"},
    // what a screen reader reads for the bar's symbols
    {u"Hide controls", u"Ẩn thanh điều khiển"},
    {u"Show controls", u"Hiện thanh điều khiển"},
    {u"Reset zoom", u"Đặt lại thu phóng"},
    {u"Drag lock", u"Khóa kéo"},
    // settings sheet
    {u"Remote Desktop Settings", u"Cài đặt Điều khiển PC"},
    {u"Done", u"Xong"},
    {u"Resolution", u"Độ phân giải"},
    {u"Frame Rate (FPS)", u"Tốc độ khung hình (FPS)"},
    {u"Video Bitrate (Mbps)", u"Băng thông video (Mbps)"},
    {u"Codec & Audio", u"Bộ giải mã & Âm thanh"},
    {u"Stream PC Audio", u"Phát âm thanh từ PC"},
    {u"Privacy Mode (Blank PC Screen)", u"Chế độ riêng tư (tắt màn PC)"},
    {u"Select PC Display", u"Chọn màn hình PC"},
    {u"Refresh Video Frame (IDR)", u"Làm mới khung hình (IDR)"},
};

const QHash<QString, QString> &table() {
    // Built once, on first use; the language guarantees that this holds even when several threads
    // call at the same time.
    static const QHash<QString, QString> t = [] {
        QHash<QString, QString> h;
        for (const Row &r : kRows) {
            h.insert(QString::fromUtf16(r.en), QString::fromUtf16(r.vi));
        }
        return h;
    }();
    return t;
}

} // namespace

bool OrloRemoteTexts::isVietnamese(const QString &lang) {
    return lang == QLatin1String("vi");
}

QString OrloRemoteTexts::text(const QString &english, const QString &lang) {
    if (!isVietnamese(lang)) {
        return english;
    }
    return table().value(english, english);
}

// Reads the rows directly, so the texts come in table order, which the hash would not keep.
QStringList OrloRemoteTexts::englishTexts() {
    QStringList out;
    for (const Row &r : kRows) {
        out.append(QString::fromUtf16(r.en));
    }
    return out;
}

QString OrloRemoteTexts::lostText() {
    return QStringLiteral("Kết nối tới PC đã bị ngắt.");
}
