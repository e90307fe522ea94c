/*
 * Gathers the program's fixed values into one context. The icon is decoded first because it alone
 * can fail; its error is passed on unchanged, before the context is assembled.
 */
#include "chrome/app_context.h"

#include "chrome/content_policy.h"

namespace ombrix::chrome {

std::expected<AppContext, std::string> build_app_context()
{
    auto icon = window_icon();
    if (!icon)
        return std::unexpected(icon.error());
    return AppContext{
        .product_name = PRODUCT_NAME,
        .identifier = APP_IDENTIFIER,
        .version_text = app_version_text(),
        .version = app_version(),
        .asset_scheme = ASSET_SCHEME,
        .content_policy = content_security_policy(),
        .allow_list = capability_allow_list(),
        .updater = &updater_config(),
        .window_icon = std::move(*icon),
        .assets = embedded_assets(),
    };
}

} // namespace ombrix::chrome
