// The share of the machine's processor time that a virtual machine's host
// took for others (its steal time, as /proc/stat counts it) while a benchmark
// ran: frame times of runs with much of it are not comparable with others.
#pragma once

#include <cstdio>

namespace vell::test {

class HostSteal {
  public:
    HostSteal() : start_(Read()) {}

    // Percent of the processor time since construction (0 where /proc/stat
    // cannot be read).
    double Percent() const
    {
        const Ticks now = Read();
        const double busy = now.busy - start_.busy, stolen = now.stolen - start_.stolen;
        return busy + stolen > 0 ? 100 * stolen / (busy + stolen) : 0;
    }

  private:
    struct Ticks {
        double busy = 0, stolen = 0;
    };
    static Ticks Read()
    {
        Ticks t;
        if (FILE* stat = std::fopen("/proc/stat", "r")) {
            // user, nice, system, idle, iowait, irq, softirq, steal
            unsigned long long v[8] = {};
            if (std::fscanf(stat, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1],
                            &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) == 8) {
                t.busy = double(v[0] + v[1] + v[2] + v[5] + v[6]);
                t.stolen = double(v[7]);
            }
            std::fclose(stat);
        }
        return t;
    }
    Ticks start_;
};

} // namespace vell::test
