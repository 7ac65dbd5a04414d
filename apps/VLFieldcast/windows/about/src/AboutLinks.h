#pragma once

// The maker's web addresses.
#define VL_MAKER_SITE "https://www.velmora.com/"
#define VL_MAKER_DOMAIN "VELMORA.COM"
#define VL_SWITCHER_PAGE "https://www.velmora.com/mixdesk/"
