/* Build settings fixed when the product is built, as NUL-terminated UTF-8 strings with static
 * storage. Both programs read them through LumivaleBuildConfig. */
#ifndef LUMIVALE_CONFIG_H
#define LUMIVALE_CONFIG_H

#ifdef __cplusplus
extern "C" {
#endif

/* The application's bundle identifier in reverse-DNS form. */
const char* lumivale_config_bundle_id(void);
/* The team named in the code requirements (LUMIVALE_TEAM_IDENTIFIER at configure time); nothing is
 * signed with it on Linux. */
const char* lumivale_config_team_id(void);
/* The application name. */
const char* lumivale_config_app_name(void);

#ifdef __cplusplus
}
#endif

#endif
