/* Build settings fixed when the product is built, as NUL-terminated strings. */
#ifndef LUMIVALE_CONFIG_H
#define LUMIVALE_CONFIG_H

#ifdef __cplusplus
extern "C" {
#endif

const char* lumivale_bundle_identifier(void);
const char* lumivale_team_identifier(void);
const char* lumivale_app_name(void);

#ifdef __cplusplus
}
#endif

#endif
