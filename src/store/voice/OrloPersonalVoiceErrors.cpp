/*
 * Turns an error code, and the answer that may have come with it, into one sentence in one of two
 * languages. message() normalises code and language, then tries the codes with branches of their
 * own, then the fixed table kRows, then wording found in the answer, and last a generic sentence
 * naming the code. The order matters: wording from the answer cannot replace a sentence written
 * here. Nothing is kept between calls.
 */
#include "store/voice/OrloPersonalVoiceErrors.h"

#include "store/conversation/OrloJsonNumber.h"

#include <algorithm>

namespace OrloPersonalVoiceErrors {

namespace {

// One sentence in both languages with the codes that share it. Codes must be lower case, because
// message() lower-cases the incoming code before an exact comparison. The list only refers to its
// strings, which last here because the table is a namespace constant.
struct Row {
    std::initializer_list<const char *> codes;
    const char *en;
    const char *vi;
};

// Rows after the first match whole codes only; the consent row also takes any code beginning with
// "consent_checkbox_required". The quota and take-length rows are filled in below.
// clang-format off
const Row kRows[] = {
    {{"not_paired"},
     "Please pair with your Ovalin PC first. Personal Voice runs 100% locally on your PC.",
     "Cần ghép nối với máy tính Ovalin trước khi dùng Giọng Cá Nhân (xử lý 100% cục bộ trên PC)."},
    {{"challenge_not_found_or_expired", "challenge_expired"},
     "This verification session expired. Tap \"Refresh Set\" to get a fresh 5-sentence prompt set.",
     "Phiên ghi âm xác thực đã hết hạn. Bấm \"Làm mới bộ câu\" để nhận bộ 5 câu & mã 4 số mới."},
    {{"challenge_already_used"},
     "This verification session was already completed or consumed. Tap \"Refresh Set\" to start fresh.",
     "Phiên xác thực này đã kết thúc. Bấm \"Làm mới bộ câu\" để bắt đầu lượt mới."},
    {{"step_max_retries_exceeded"},
     "Maximum retries (4) reached for this sentence. Tap \"Refresh Set\" to get a fresh 5-sentence set.",
     "Bạn đã thử lại câu này quá số lần cho phép (tối đa 4 lần). Hãy bấm \"Làm mới bộ câu\" để nhận bộ 5 câu mới."},
    {{"step_out_of_order", "invalid_step_index"},
     "Sentence step order was out of sync with PC. Please retry the current sentence or refresh.",
     "Thứ tự câu ghi chưa đồng bộ với PC. Vui lòng thử ghi lại câu hiện tại hoặc bấm Làm mới bộ câu."},
    {{"prerecorded_timing_mismatch"},
     "Live recording timing check failed. Please speak live directly into your microphone.",
     "Hệ thống phát hiện thời lượng ghi không khớp trực tiếp. Vui lòng đọc trực tiếp vào micro."},
    {{"audio_silent_or_low_speech"},
     "Audio level was too quiet or unclear. Hold your device closer in a quiet room and try again.",
     "Âm lượng micro quá nhỏ hoặc không nghe rõ giọng nói. Hãy đặt điện thoại gần miệng hơn trong không gian yên tĩnh."},
    {{"otp_mismatch"},
     "The 4-digit verification code on Sentence 1 didn't match. Pronounce each digit clearly and retry.",
     "Chưa nghe khớp mã xác thực 4 số ở Câu 1. Hãy đọc chậm, tách rõ từng chữ số rồi thử lại."},
    {{"transcript_mismatch"},
     "The spoken words didn't closely match this sentence. Prior completed takes are kept — retry this sentence clearly.",
     "Câu vừa đọc chưa khớp đủ với câu mẫu. Các câu trước vẫn được giữ nguyên — hãy thử đọc lại câu này rõ chữ hơn."},
    {{"stt_verification_error"},
     "PC speech verification (Whisper STT) encountered an error. Check your PC and retry.",
     "PC gặp lỗi khi kiểm tra giọng nói (Whisper STT). Kiểm tra máy tính Ovalin rồi thử lại."},
    {{"embedding_extraction_empty", "embedding_extraction_failed"},
     "PC could not extract voice characteristics (VieNeu-TTS). Please try again in a quieter room.",
     "PC chưa trích xuất được đặc trưng giọng nói (VieNeu-TTS). Hãy thử ghi âm rõ hơn trong phòng yên tĩnh."},
    {{"invalid_audio_format", "invalid_base64_audio", "missing_challenge_or_audio"},
     "Could not decode the live microphone recording. Please try recording again.",
     "Không đọc được bản ghi micro trực tiếp. Vui lòng thử ghi âm lại."},
    {{"personal_voice_not_found"},
     "Personal voice not found on your PC.",
     "Không tìm thấy giọng cá nhân này trên PC."},
    {{"auth_error"},
     "PC authentication failed. Please reconnect or re-pair your PC.",
     "Xác thực với PC thất bại. Vui lòng kiểm tra kết nối hoặc ghép nối lại."},
    {{"network_error"},
     "Could not reach your Ovalin PC. Make sure your PC is running and connected.",
     "Không kết nối được tới máy tính Ovalin. Hãy đảm bảo PC đang mở và cùng mạng / đã bật kết nối từ xa."},
    // Made on the phone: voice takes leave it only sealed.
    {{"e2ee_required"},
     "Personal Voice needs an encrypted pairing: pair this phone again by QR code so your voice is sent end-to-end encrypted.",
     "Giọng Cá Nhân cần ghép nối có mã hóa: hãy ghép nối lại bằng mã QR để giọng nói được gửi mã hóa đầu cuối."},
};
// clang-format on

QString pick(bool vi, const char *en, const char *viText) {
    return QString::fromUtf8(vi ? viText : en);
}

QString number(double value, int decimals) {
    return QString::number(value, 'f', decimals); // always a point
}

} // namespace

QString message(const QString &code, const std::optional<QJsonObject> &resp, const QString &lang,
                const PersonalVoiceState &state) {
    // Only the beginning counts, so "vi", " VI-vn" and "vi_VN" pick Vietnamese; anything else, an
    // empty language included, gets English.
    const bool vi = lang.trimmed().toLower().startsWith(u"vi");
    const QString c = code.trimmed().toLower();
    // Without an answer this is an empty object, so the lookups below miss and the stored state or
    // a built-in number fills in.
    const QJsonObject r = resp.value_or(QJsonObject());

    // The prefix test lets a longer code through, such as "consent_checkbox_required_2"; the two
    // other codes must match whole.
    if (c.startsWith(u"consent_checkbox_required") || c == u"missing_consent" ||
        c == u"invalid_consent_version") {
        return pick(vi,
                    "Please review and accept all 3 legal consent checkboxes before opening the microphone.",
                    "Vui lòng đọc và xác nhận đầy đủ cả 3 cam kết pháp lý trước khi mở micro.");
    }
    if (c == u"voice_quota_exceeded") {
        // The count in the answer wins over the stored state, which fills in only when the key is
        // absent, not when its value is unusable.
        const qint64 count = r.contains(QStringLiteral("current_count"))
                                 ? OrloJsonNumber::intVal(r.value(QStringLiteral("current_count")))
                                 : state.currentCount;
        // At least 1, so a limit of 0 does not appear in the text: one voice with limit 0 reads
        // "1/1".
        const qint64 allowance = std::max<qint64>(
            1, r.contains(QStringLiteral("limit")) ? OrloJsonNumber::intVal(r.value(QStringLiteral("limit")))
                                                   : state.limit);
        const QString used = QStringLiteral("%1/%2").arg(count).arg(allowance);
        return vi ? QStringLiteral(
                        "Bạn đã dùng hết số giọng cá nhân được phép (%1). Hãy xóa một giọng cũ rồi thử lại.")
                        .arg(used)
                  : QStringLiteral("You have used all your personal voice slots (%1). Delete an older voice "
                                   "and try again.")
                        .arg(used);
    }
    if (c == u"audio_too_short") {
        double min = OrloJsonNumber::doubleVal(r.value(QStringLiteral("min_duration_sec")));
        // Zero, a negative number and NaN all fail the comparison and give 2.2, the fallback
        // parseChallenge also uses for the shortest step.
        min = min > 0 ? min : 2.2;
        // pick returns the text with its marker still open and arg fills it, so both languages
        // must keep %1. A minimum of 3 is shown as "3.0".
        return pick(vi,
                    "Recording is too short (minimum %1s). Please speak the full sentence before stopping.",
                    "Bản ghi quá ngắn (cần tối thiểu %1 giây). Hãy đọc trọn vẹn câu hiện tại rồi bấm Dừng.")
            .arg(number(min, 1));
    }
    if (c == u"audio_too_long") {
        double max = OrloJsonNumber::doubleVal(r.value(QStringLiteral("max_duration_sec")));
        // Shown without decimals, so the fallback 8.0 reads "8" and 12.4 reads "12".
        const QString shown = number(max > 0 ? max : 8.0, 0);
        // One arg call replaces both %1 markers; a second call would find none left.
        return pick(vi, "Recording exceeded %1s. Please read smoothly in under %1s.",
                    "Bản ghi vượt quá %1 giây. Hãy đọc tự nhiên, gọn trong dưới %1 giây.")
            .arg(shown);
    }
    // The first match wins, so a code listed in two rows would get the upper one's text. The
    // comparison is whole: a known code with a suffix falls through to the answer's own words.
    for (const Row &row : kRows) {
        for (const char *rowCode : row.codes) {
            if (c == QLatin1String(rowCode)) {
                return pick(vi, row.en, row.vi);
            }
        }
    }
    // The PC's own words for codes without a row; a blank "message" ends the search.
    const QJsonValue msg = r.value(QStringLiteral("message"));
    const QJsonValue detail = r.value(QStringLiteral("detail"));
    QString own;
    // "detail" is used only when it is a string and "message" is not; a list or an object in
    // "detail" leaves own empty.
    if (msg.isString()) {
        own = msg.toString().trimmed();
    } else if (detail.isString()) {
        own = detail.toString().trimmed();
    }
    if (!own.isEmpty()) {
        return own;
    }
    // c is already trimmed and lower-cased, so " Foo_Bar " appears as "foo_bar"; a blank code is
    // replaced by words so that the brackets are not left empty.
    const QString shownCode =
        c.isEmpty() ? (vi ? QStringLiteral("lỗi không xác định") : QStringLiteral("unknown error")) : c;
    return vi ? QStringLiteral("Thao tác Giọng Cá Nhân chưa thành công (%1).").arg(shownCode)
              : QStringLiteral("Personal Voice request failed (%1).").arg(shownCode);
}

} // namespace OrloPersonalVoiceErrors
