/* Preloaded into Wine so that a pseudo-terminal behaves like a serial port
 * with a null-modem cable attached.
 *
 * A pty has no modem lines, so TIOCMGET on it fails; Wine's WaitCommEvent
 * then cancels every wait at once and a port monitor spins. Here the modem
 * line requests that fail on a terminal because it has no such lines succeed
 * instead, reporting DSR, CTS and CD on. Every call is first made for real:
 * a real serial port answers it itself, and nothing is changed for it.
 *
 * Wine's 32-bit side calls glibc's __ioctl_time64 rather than ioctl, so both
 * entry points are interposed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef int (*ioctl_function)(int fd, unsigned long request, ...);

/* What a null-modem cable shows: the far end is ready and its carrier is on. */
static const int kCableLines = TIOCM_DSR | TIOCM_CTS | TIOCM_CAR;

/* Wine 8.0 can complete a wait on its worker thread before the calling thread
 * has marked the OVERLAPPED pending. Holding back the worker's first status
 * read lets the caller finish first. Every wait may run on a new worker, so the
 * hold-back delays each wait's first look at the line: a latency measurement
 * of a program that copes with the race sets TAVRIN_MODEM_LINES_DELAY_MS=0. */
static const long kDefaultFirstStatusReadDelayMs = 20;
static __thread int status_read_delayed;

static long first_status_read_delay_ns(void)
{
    static long delay_ns = -1;
    long ns = __atomic_load_n(&delay_ns, __ATOMIC_RELAXED);
    if (ns < 0) {
        const char* setting = getenv("TAVRIN_MODEM_LINES_DELAY_MS");
        ns = (setting != NULL ? atol(setting) : kDefaultFirstStatusReadDelayMs) * 1000000L;
        __atomic_store_n(&delay_ns, ns, __ATOMIC_RELAXED);
    }
    return ns;
}

static int is_modem_line_request(unsigned long request)
{
    return request == TIOCMGET || request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET;
}

/* True when the call failed only because the terminal has no modem lines. */
static int failed_for_lack_of_lines(int fd, int error)
{
    return (error == ENOTTY || error == EINVAL) && isatty(fd);
}

static void delay_first_status_read_of_thread(void)
{
    if (status_read_delayed)
        return;
    status_read_delayed = 1;
    const long delay_ns = first_status_read_delay_ns();
    if (delay_ns <= 0)
        return;
    struct timespec delay = {delay_ns / 1000000000L, delay_ns % 1000000000L};
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

static ioctl_function resolve(ioctl_function* cache, const char* name)
{
    ioctl_function function = __atomic_load_n(cache, __ATOMIC_ACQUIRE);
    if (function == NULL) {
        function = (ioctl_function)dlsym(RTLD_NEXT, name);
        __atomic_store_n(cache, function, __ATOMIC_RELEASE);
    }
    return function;
}

static int modem_line_ioctl(ioctl_function real, int fd, unsigned long request, void* argument)
{
    if (real == NULL) {
        errno = ENOSYS;
        return -1;
    }
    int saved_errno = errno;
    int result = real(fd, request, argument);
    if (result == 0 || !is_modem_line_request(request))
        return result;

    int error = errno;
    if (!failed_for_lack_of_lines(fd, error) || (request == TIOCMGET && argument == NULL)) {
        errno = error;
        return result;
    }
    if (request == TIOCMGET) {
        delay_first_status_read_of_thread();
        *(int*)argument = kCableLines;
    }
    errno = saved_errno;
    return 0;
}

int ioctl(int fd, unsigned long request, ...)
{
    static ioctl_function real_ioctl;
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return modem_line_ioctl(resolve(&real_ioctl, "ioctl"), fd, request, argument);
}

#if __TIMESIZE == 32
/* Where time_t is 32 bits wide, programs built with 64-bit time call this. */
int __ioctl_time64(int fd, unsigned long request, ...)
{
    static ioctl_function real_ioctl_time64;
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return modem_line_ioctl(resolve(&real_ioctl_time64, "__ioctl_time64"), fd, request, argument);
}
#endif
