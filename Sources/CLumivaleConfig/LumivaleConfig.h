/* Build settings fixed when the product is built, as NUL-terminated UTF-8 strings with static
 * storage. Both programs read them through LumivaleBuildConfig. */
#ifndef LUMIVALE_CONFIG_H
#define LUMIVALE_CONFIG_H

#ifdef __cplusplus
extern "C" {
#endif

/* The application's bundle identifier in reverse-DNS form. */
const char* lumivale_config_bundle_id(void);
/* The signing team identifier; "TEAMID_PLACEHOLDER" until a signing team is configured. */
const char* lumivale_config_team_id(void);
/* The application name. */
const char* lumivale_config_app_name(void);

/* Older names of the same three values, kept for code that already uses them. */
const char* lumivale_bundle_identifier(void);
const char* lumivale_team_identifier(void);
const char* lumivale_app_name(void);

#ifdef __cplusplus
}
#endif

#endif
