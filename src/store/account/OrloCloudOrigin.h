#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Where the cloud account service lives and how its addresses are formed. Both origins are
// settings of the application (QSettings of the program, not the user's preferences) with a built
// default, so a build or an administrator can point the program elsewhere without a code change.
namespace OrloCloudOrigin {

// Setting of the service's origin, used by the account fallbacks; default: the built origin.
inline constexpr const char *kCloudBaseUrlKey = "OvalinCloudBaseUrl";
// Setting of the origin of the Google sign-in pages, the ticket exchange and the unlinking of PCs;
// default: the service's origin.
inline constexpr const char *kAuthOriginKey = "OvalinAuthOrigin";

// The origin the program was built with (an https origin without a trailing "/").
QString builtCloudBaseUrl();

// Trims white space and newlines, then every "/" at both ends.
QString trimOrigin(const QString &value);

// The service's origin: the setting when it is a non-empty text after trimming, else the built one.
QString cloudBaseUrl();
// The auth origin: the setting "OvalinAuthOrigin" when it is a non-empty text after trimming, else
// cloudBaseUrl().
QString authOriginBase();

// An origin the account requests may go to: https with a host, or plain http only to a loopback
// address (a service on this machine, as in tests). Account passwords and session tokens never
// travel in the clear to another machine.
bool isAllowedUrl(const QUrl &url);

// The request address: the base trimmed as trimOrigin(), then the path and query appended unchanged;
// nothing when that is not an allowed address.
std::optional<QUrl> joinUrl(const QString &baseUrl, const QString &pathAndQuery);

} // namespace OrloCloudOrigin
