/* SPDX-License-Identifier: MIT OR GPL-2.0-only */
/* Telling the daemon which program runs in a process, and with which
 * executable: once per process and exec, the path once per executable. */
#ifndef KIVIMO_ANNOUNCE_BPF_H
#define KIVIMO_ANNOUNCE_BPF_H

#include <bpf/bpf_core_read.h>

#include "kernel_types.bpf.h"
#include "maps.bpf.h"

/* Walks the executable's dentries up to the root, crossing mounts. Each
 * step fills its own slot (empty at a mount crossing), so that the checker
 * sees one shape per step. */
static __always_inline void fill_path(struct kivimo_program_event *event, struct file *exe)
{
    struct dentry *dentry = BPF_CORE_READ(exe, f_path.dentry);
    struct vfsmount *vfs = BPF_CORE_READ(exe, f_path.mnt);
    struct mount *mount = (struct mount *)((char *)vfs - bpf_core_field_offset(struct mount, mnt));
    /* The path is one in this namespace's tree of mounts, which its
     * processes may have arranged as they liked: the daemon checks it. */
    event->mount_namespace = BPF_CORE_READ(mount, mnt_ns, ns.inum);
    event->incomplete = 1;
    event->depth = KIVIMO_PATH_DEPTH;
    for (int step = 0; step < KIVIMO_PATH_DEPTH; step++) {
        event->names[step][0] = 0;
        struct dentry *root = BPF_CORE_READ(vfs, mnt_root);
        struct dentry *parent = BPF_CORE_READ(dentry, d_parent);
        if (dentry == root || dentry == parent) {
            struct mount *up = BPF_CORE_READ(mount, mnt_parent);
            if (up == mount || !up) {
                event->incomplete = 0;
                event->depth = step;
                return;
            }
            dentry = BPF_CORE_READ(mount, mnt_mountpoint);
            mount = up;
            vfs = (struct vfsmount *)((char *)up + bpf_core_field_offset(struct mount, mnt));
            continue;
        }
        const unsigned char *name = BPF_CORE_READ(dentry, d_name.name);
        long length = bpf_probe_read_kernel_str(event->names[step], KIVIMO_NAME_BYTES, name);
        if (length <= 1 || length >= KIVIMO_NAME_BYTES)
            return;
        dentry = parent;
    }
}

/* Tells the daemon which executable a process runs, once per process and
 * exec; the path itself once per executable. Gives the executable, which
 * the socket's record keeps: whatever the process runs later is not what
 * made the socket. False when the ring had no room: nothing was sent. */
static __always_inline int announce_program(__u32 tgid, struct kivimo_executable *executable)
{
    struct task_struct *task = (struct task_struct *)bpf_get_current_task();
    struct file *exe = BPF_CORE_READ(task, mm, exe_file);
    __u64 identity = (__u64)exe;
    __u32 zero = 0;
    struct announced *last = bpf_map_lookup_elem(&last_announced, &zero);
    if (last && last->tgid == tgid && last->exe == identity) {
        *executable = last->executable;
        return 1;
    }
    struct program *known = bpf_map_lookup_elem(&programs, &tgid);
    if (known && known->exe == identity) {
        *executable = known->executable;
        if (last) {
            last->tgid = tgid;
            last->exe = identity;
            last->executable = known->executable;
        }
        return 1;
    }
    if (exe) {
        executable->inode = BPF_CORE_READ(exe, f_inode, i_ino);
        executable->device = BPF_CORE_READ(exe, f_inode, i_sb, s_dev);
    }
    /* Remembered as announced only once the message is in the ring: a
     * full ring leaves the next socket to try again. */
    struct program remembered = {};
    remembered.exe = identity;
    remembered.executable = *executable;
    bpf_map_update_elem(&programs, &tgid, &remembered, BPF_ANY);

    if (exe && bpf_map_lookup_elem(&executables, executable)) {
        struct kivimo_process_event *process = bpf_ringbuf_reserve(&events, sizeof *process, 0);
        if (!process) {
            bpf_map_delete_elem(&programs, &tgid);
            return 0;
        }
        process->kind = KIVIMO_EVENT_PROCESS;
        process->tgid = tgid;
        process->executable = *executable;
        bpf_ringbuf_submit(process, wake_flags());
        return 1;
    }
    struct kivimo_program_event *event = bpf_ringbuf_reserve(&events, sizeof *event, 0);
    if (!event) {
        bpf_map_delete_elem(&programs, &tgid);
        return 0;
    }
    event->kind = KIVIMO_EVENT_PROGRAM;
    event->tgid = tgid;
    event->depth = 0;
    event->incomplete = 1;
    event->executable = *executable;
    event->mount_namespace = 0;
    event->pad = 0;
    if (exe)
        fill_path(event, exe);
    if (exe && !event->incomplete) {
        __u8 sent = 1;
        bpf_map_update_elem(&executables, executable, &sent, BPF_ANY);
    }
    /* A path the kernel could not give must be read before the process ends. */
    bpf_ringbuf_submit(event, event->incomplete ? BPF_RB_FORCE_WAKEUP : wake_flags());
    return 1;
}

/* Announces the program of the process running here, if it runs the
 * executable given; false when it does not or the ring had no room. Global,
 * and given plain numbers, so that the checker goes through the path walk
 * once, not once for each way a packet reaches it. */
__noinline int announce_again(__u32 tgid, __u64 inode, __u32 device)
{
    struct kivimo_executable executable = {};
    return announce_program(tgid, &executable) && executable.inode == inode && executable.device == device;
}

/* The socket of flow was created while the ring had no room for its
 * program: its owner, when it is the process running here, announces it
 * again. A socket tries a bounded number of times, so that a ring kept full
 * costs each packet no more than a look at its flags. */
static __always_inline void retry_announcement(struct kivimo_flow *flow)
{
    if (flow->announce_retries >= KIVIMO_ANNOUNCE_RETRIES)
        return;
    __u32 tgid = bpf_get_current_pid_tgid() >> 32;
    if (tgid != flow->tgid)
        return;
    flow->announce_retries++;
    if (announce_again(tgid, flow->executable.inode, flow->executable.device))
        __sync_fetch_and_and(&flow->flags, ~KIVIMO_FLOW_UNANNOUNCED);
}

#endif
