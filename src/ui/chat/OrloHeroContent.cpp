/*
 * Supplies what the empty chat shows: three suggested requests with their symbols, the keys of the
 * headline and subtitle, and the look of the orb. The functions work from their arguments and
 * constant tables alone, so nothing is kept between calls and their order does not matter.
 * suggestionsForQml repackages the result of suggestions as maps, and isIdeMode turns a mode text
 * into a bool. A missing pairing outranks the chat mode in the two texts and in the orb's icon and
 * label.
 */
#include "ui/chat/OrloHeroContent.h"

#include "records/OrloI18n.h"

#include <QVariantMap>

#include <algorithm>

namespace OrloHeroContent {

namespace {

// One language's requests. Position links the tables: entry i of normal is shown with
// kNormalIcons[i] and entry i of ide with kIdeIcons[i]. The icons are shared by all the languages,
// so a prompt can only change places if it does so in each row and its icon moves too.
struct LangPrompts {
    const char *lang;
    const char *normal[3];
    const char *ide[3];
};

// clang-format off
const LangPrompts kPrompts[] = {
    {"en",
     {"What is currently open on my PC screen?", "Play relaxing music on PC", "Quickly check connection and task status"},
     {"Summarize the current project status on PC", "Check for any recent build errors or warnings",
      "Explain the latest changes in the workspace"}},
    {"vi",
     {"Trên màn hình máy tính đang mở gì?", "Mở một bản nhạc thư giãn trên máy tính",
      "Kiểm tra nhanh trạng thái kết nối và tác vụ"},
     {"Tóm tắt trạng thái dự án hiện tại trên máy tính", "Kiểm tra lỗi build hoặc cảnh báo mới nhất",
      "Giải thích các thay đổi vừa thực hiện trong workspace"}},
    {"fr",
     {"Qu'est-ce qui est ouvert sur mon écran PC ?", "Lance une musique calme sur le PC",
      "Vérifie rapidement l'état de la connexion"},
     {"Résume l'état actuel du projet sur le PC", "Vérifie les dernières erreurs ou avertissements",
      "Explique les modifications récentes du workspace"}},
    {"de",
     {"Was ist gerade auf meinem PC-Bildschirm offen?", "Spiele ruhige Musik auf dem PC ab",
      "Prüfe kurz den Verbindungs- und Aufgabenstatus"},
     {"Fasse den aktuellen Projektstatus auf dem PC zusammen", "Prüfe auf aktuelle Build-Fehler oder Warnungen",
      "Erkläre die letzten Änderungen im Workspace"}},
    {"ja",
     {"今PCの画面に何が開いていますか？", "PCで落ち着いた音楽を再生して", "接続とタスクの状態を簡単に確認して"},
     {"PC上の現在のプロジェクト状況を要約して", "最新のビルドエラーや警告を確認して",
      "ワークスペースの最近の変更点を説明して"}},
    {"ko",
     {"지금 PC 화면에 무엇이 열려 있나요?", "PC에서 잔잔한 음악 틀어 줘", "연결 및 작업 상태를 빠르게 확인해 줘"},
     {"PC의 현재 프로젝트 상태를 요약해 줘", "최근 빌드 오류나 경고를 확인해 줘",
      "워크스페이스의 최근 변경 사항을 설명해 줘"}},
    {"zh",
     {"电脑屏幕上现在打开了什么？", "在电脑上播放一首轻松的音乐", "快速检查连接和任务状态"},
     {"总结电脑上当前项目的状态", "检查最近的构建错误或警告", "解释工作区中最近的更改"}},
};
// clang-format on

const char *const kNormalIcons[3] = {"desktopcomputer", "music.note", "bolt"};
const char *const kIdeIcons[3] = {"desktopcomputer", "ladybug", "sparkles"};

} // namespace

bool isIdeMode(const QString &chatTargetMode) {
    return chatTargetMode.trimmed().toLower() == u"ide";
}

QList<Suggestion> suggestions(const QString &lang, bool ideMode) {
    // A new language needs both a row in kPrompts and its code in the list below. With the row
    // alone it would still get row 0, which therefore has to stay English.
    const QString l = OrloI18n::normalizeLang(lang);
    const LangPrompts *row = &kPrompts[0];
    // Checked in this order; anything else is English.
    for (const char *code : {"vi", "fr", "de", "ja", "ko", "zh"}) {
        if (l == QLatin1String(code)) {
            for (const LangPrompts &p : kPrompts) {
                if (qstrcmp(p.lang, code) == 0) {
                    row = &p;
                }
            }
            break;
        }
    }
    QList<Suggestion> out;
    for (int i = 0; i < 3; ++i) {
        // The icon names are plain ASCII, but the prompts are UTF-8, where fromLatin1 would turn
        // each byte of an accented letter into a character of its own.
        out.append({QString::fromLatin1(ideMode ? kIdeIcons[i] : kNormalIcons[i]),
                    QString::fromUtf8(ideMode ? row->ide[i] : row->normal[i])});
    }
    return out;
}

QVariantList suggestionsForQml(const QString &lang, bool ideMode) {
    QVariantList out;
    for (const Suggestion &s : suggestions(lang, ideMode)) {
        out.append(QVariantMap{{QStringLiteral("icon"), s.icon}, {QStringLiteral("prompt"), s.prompt}});
    }
    return out;
}

// The English sentence is itself the lookup key, so rewording it here also means changing the key
// of its translations.
QString headlineKey(bool paired, bool ideMode) {
    if (!paired) {
        return QStringLiteral("Not paired to a computer yet");
    }
    return ideMode ? QStringLiteral("Chat directly with Agent") : QStringLiteral("Say 'Ovalin' anytime");
}

QString subtitleKey(bool paired, bool ideMode) {
    if (!paired) {
        return QStringLiteral("Open menu [☰] above to scan QR and pair");
    }
    return ideMode ? QStringLiteral("All voice and text messages go straight to the active Agent")
                   : QStringLiteral("You can go to the home screen and call Orlo hands-free");
}

OrbState orbState(bool paired, bool ideMode, bool recording, bool serverBusy, bool playingTts,
                  const QList<float> &inputLevels) {
    // Halo and icon come from two separate chains. When the server is busy during playback, the
    // halo says "thinking" while the icon is already the speaker.
    OrbState s;
    if (recording) {
        s.haloState = QStringLiteral("listening");
        if (inputLevels.isEmpty()) {
            // The value the formula below gives for a level of 0.35 (0.35 * 0.45 + 0.55), used
            // while there are no samples; max_element on an empty list would return end(), which
            // must not be dereferenced.
            s.intensity = 0.7075;
        } else {
            const double loudest = *std::max_element(inputLevels.begin(), inputLevels.end());
            // A loudest level of 0.5 gives 0.775. The clamp holds levels above 1 at full intensity
            // and negative ones at 0.55.
            s.intensity = std::clamp(loudest * 0.45 + 0.55, 0.55, 1.0);
        }
    } else if (serverBusy) {
        s.haloState = QStringLiteral("thinking");
        s.intensity = 0.78;
    } else if (playingTts) {
        s.haloState = QStringLiteral("speaking");
        s.intensity = 0.68;
    } else {
        s.haloState = ideMode ? QStringLiteral("idle_ide") : QStringLiteral("idle");
        // Unpaired in IDE mode gives "idle_ide" at the dimmer 0.28, together with the QR icon and
        // the label "Orlo".
        s.intensity = paired ? 0.42 : 0.28;
    }
    // The icon does not show the busy state.
    if (!paired) {
        s.icon = QStringLiteral("qrcode.viewfinder");
        s.iconColor = QStringLiteral("accentBlue");
    } else if (recording) {
        s.icon = QStringLiteral("waveform");
        s.iconColor = QStringLiteral("accentRed");
    } else if (playingTts) {
        s.icon = QStringLiteral("speaker.wave.2.fill");
        s.iconColor = QStringLiteral("accentBlue");
    } else if (ideMode) {
        s.icon = QStringLiteral("sparkles");
        s.iconColor = QStringLiteral("accentIndigo");
    } else {
        s.icon = QStringLiteral("mic.fill");
        s.iconColor = QStringLiteral("accentAmber");
    }
    s.label = ideMode && paired ? QStringLiteral("Agent") : QStringLiteral("Orlo");
    return s;
}

} // namespace OrloHeroContent
