// Build-time settings, fixed by the build with the same values as the
// native side (config/settings.cmake).
export const SERVICE_ORIGIN = __NOMARI_SERVICE_ORIGIN__;
export const WORKER_ORIGIN = __NOMARI_WORKER_ORIGIN__;
