/* Checks, from inside a process, what the modem-line library promises:
 * a pseudo-terminal reports the lines of a null-modem cable and accepts line
 * changes, while real failures and all other requests pass through unchanged.
 * Run with the library preloaded; with --bare, checks that without it the
 * pty has no modem lines at all, which is why the library exists. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

typedef int (*ioctl_function)(int fd, unsigned long request, ...);

#if __TIMESIZE == 32
/* On these targets glibc has a second entry point, which programs built for 64-bit time call in
   place of ioctl, so the same checks run through both names. */
int __ioctl_time64(int fd, unsigned long request, ...);
#endif

/* Counted over all checks, so one run reports every failure; the exit status depends on it. */
static int failures;

static void check(int condition, const char* entry, const char* what)
{
    if (!condition) {
        fprintf(stderr, "FAILED via %s: %s\n", entry, what);
        ++failures;
    }
}

static void check_pretended_lines(ioctl_function call, const char* entry, int master, int slave)
{
    int lines = 0;
    check(call(slave, TIOCMGET, &lines) == 0, entry, "TIOCMGET on a pty succeeds (is the library preloaded?)");
    /* Equality, not a mask test: an extra line such as RTS or RI fails too, and so does a call
       that succeeds but leaves lines at 0. */
    check(lines == (TIOCM_DSR | TIOCM_CTS | TIOCM_CAR), entry, "the pty reports exactly DSR, CTS and CD");

    int rts = TIOCM_RTS;
    check(call(slave, TIOCMBIS, &rts) == 0, entry, "TIOCMBIS on a pty succeeds");
    check(call(slave, TIOCMBIC, &rts) == 0, entry, "TIOCMBIC on a pty succeeds");
    check(call(slave, TIOCMSET, &rts) == 0, entry, "TIOCMSET on a pty succeeds");

    /* Both ends of a pty share one window size. Setting 24 by 80 on the master and reading it on
       the slave shows that both requests did their real work. */
    struct winsize set_size = {24, 80, 0, 0}, got_size = {0, 0, 0, 0};
    check(call(master, TIOCSWINSZ, &set_size) == 0 && call(slave, TIOCGWINSZ, &got_size) == 0 &&
              got_size.ws_row == 24 && got_size.ws_col == 80,
          entry, "other requests pass through");
}

static void check_real_failures(ioctl_function call, const char* entry)
{
    /* A regular file has no terminal behind it, so the request must be refused here. */
    FILE* file = tmpfile();
    int lines = 0;
    /* Cleared first, so that an errno left by an earlier call cannot satisfy the check. */
    errno = 0;
    check(call(fileno(file), TIOCMGET, &lines) == -1 && errno == ENOTTY, entry,
          "TIOCMGET on a plain file still fails with ENOTTY");
    fclose(file);

    /* The number was valid a moment ago and nothing is opened in between, so it surely names no
       open file. */
    int closed = dup(0);
    close(closed);
    errno = 0;
    check(call(closed, TIOCMGET, &lines) == -1 && errno == EBADF, entry,
          "TIOCMGET on a closed descriptor still fails with EBADF");
    errno = 0;
    check(call(closed, TIOCMBIS, &lines) == -1 && errno == EBADF, entry,
          "TIOCMBIS on a closed descriptor still fails with EBADF");
}

static double elapsed_ms(const struct timespec* since)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    /* The nanosecond part may be negative and the sum still holds: from 1.9 s to 2.1 s gives 1000
       - 800 = 200 ms. */
    return (now.tv_sec - since->tv_sec) * 1e3 + (now.tv_nsec - since->tv_nsec) / 1e6;
}

struct timing {
    int slave;
    double first_ms;
    double next_ten_ms;
};

static void* time_status_reads(void* argument)
{
    struct timing* timing = argument;
    int lines = 0;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    ioctl(timing->slave, TIOCMGET, &lines);
    timing->first_ms = elapsed_ms(&start);
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (int i = 0; i < 10; ++i) ioctl(timing->slave, TIOCMGET, &lines);
    timing->next_ten_ms = elapsed_ms(&start);
    return NULL;
}

/* The first status read of a thread is held back; later ones are not. */
static void check_first_read_delay(int slave)
{
    /* A new thread is needed because the main thread has already made its first status read in
       check_pretended_lines. The join comes before the results are read, so the two threads never
       use the struct at once. */
    struct timing timing = {slave, 0, 0};
    pthread_t thread;
    pthread_create(&thread, NULL, time_status_reads, &timing);
    pthread_join(thread, NULL);
    check(timing.first_ms >= 15, "ioctl", "a new thread's first TIOCMGET on a pty is delayed");
    /* The bound is for ten reads together: if each were held back 15 ms, they would take at least
       150 ms. */
    check(timing.next_ten_ms < 100, "ioctl", "later TIOCMGETs of the thread are not delayed");
}

static void check_bare(int slave)
{
    int lines = 0;
    errno = 0;
    /* Either error counts as a refusal. */
    check(ioctl(slave, TIOCMGET, &lines) == -1 && (errno == ENOTTY || errno == EINVAL), "ioctl",
          "without the library TIOCMGET on a pty fails");
}

int main(int argc, char** argv)
{
    int master = -1, slave = -1;
    if (openpty(&master, &slave, NULL, NULL, NULL) != 0) {
        perror("openpty");
        return 1;
    }
    if (argc > 1 && strcmp(argv[1], "--bare") == 0) {
        check_bare(slave);
    } else {
        check_pretended_lines((ioctl_function)ioctl, "ioctl", master, slave);
        check_real_failures((ioctl_function)ioctl, "ioctl");
#if __TIMESIZE == 32
        check_pretended_lines(__ioctl_time64, "__ioctl_time64", master, slave);
        check_real_failures(__ioctl_time64, "__ioctl_time64");
#endif
        check_first_read_delay(slave);
    }
    printf("%d check(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
