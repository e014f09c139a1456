// A stand-in for Libre Hardware Monitor's library with only the names Vardel relies on.
// The test describes the machine with Prova.Configurar and reads back what was called.
using System;
using System.Collections.Generic;
using System.Globalization;

namespace LibreHardwareMonitor.Hardware
{
    public enum SensorType { Voltage, Temperature, Load }

    public class Sensor
    {
        internal float? valor;
        internal bool falla;
        public SensorType SensorType { get; internal set; }
        public string Name { get; internal set; }
        public float? Value
        {
            get
            {
                if (falla) throw new InvalidOperationException("sensor mut");
                return valor;
            }
        }
    }

    public class Hardware
    {
        internal bool fallaUpdate;
        internal int updates;
        internal List<Hardware> subs = new List<Hardware>();
        internal List<Sensor> sensors = new List<Sensor>();
        public string Name { get; internal set; }
        public Hardware[] SubHardware { get { return subs.ToArray(); } }
        public Sensor[] Sensors { get { return sensors.ToArray(); } }
        public void Update()
        {
            ++updates;
            if (fallaUpdate) throw new InvalidOperationException("update fallat");
        }
    }

    public class Computer
    {
        public bool IsCpuEnabled { get; set; }
        public bool IsMotherboardEnabled { get; set; }
        public IList<Hardware> Hardware { get { return Prova.maquinari; } }
        public void Open()
        {
            ++Prova.obertures;
            Prova.cpu = IsCpuEnabled;
            Prova.placa = IsMotherboardEnabled;
        }
        public void Close() { ++Prova.tancaments; }
    }

    public static class Prova
    {
        internal static List<Hardware> maquinari = new List<Hardware>();
        internal static int obertures, tancaments;
        internal static bool cpu, placa;

        // "Nom[!]:sensor,sensor;>Sub:sensor;Altre:..." — "!" makes Update() throw, ">" puts the
        // item under the previous one; a sensor is "Nom=valor" (Temperature), "L|Nom=valor"
        // (Load), "Nom=" (no value) or "Nom=?" (its Value throws).
        public static void Configurar(string descripcio)
        {
            maquinari = new List<Hardware>();
            foreach (string part in descripcio.Split(new[] { ';' }, StringSplitOptions.RemoveEmptyEntries))
            {
                bool sub = part.StartsWith(">");
                string[] cap = (sub ? part.Substring(1) : part).Split(new[] { ':' }, 2);
                var h = new Hardware { Name = cap[0].TrimEnd('!'), fallaUpdate = cap[0].EndsWith("!") };
                if (cap.Length > 1)
                {
                    foreach (string s in cap[1].Split(new[] { ',' }, StringSplitOptions.RemoveEmptyEntries))
                    {
                        string[] nv = s.Split('=');
                        var sensor = new Sensor { SensorType = SensorType.Temperature, Name = nv[0] };
                        if (sensor.Name.StartsWith("L|"))
                        {
                            sensor.SensorType = SensorType.Load;
                            sensor.Name = sensor.Name.Substring(2);
                        }
                        if (nv[1] == "?") sensor.falla = true;
                        else if (nv[1].Length > 0) sensor.valor = float.Parse(nv[1], CultureInfo.InvariantCulture);
                        h.sensors.Add(sensor);
                    }
                }
                if (sub) maquinari[maquinari.Count - 1].subs.Add(h);
                else maquinari.Add(h);
            }
        }

        // "obertures=N tancaments=N cpu=B placa=B updates=a,b,..." (every item, subs after their parent).
        public static string Comptadors()
        {
            var updates = new List<string>();
            foreach (Hardware h in maquinari)
            {
                updates.Add(h.updates.ToString(CultureInfo.InvariantCulture));
                foreach (Hardware s in h.subs) updates.Add(s.updates.ToString(CultureInfo.InvariantCulture));
            }
            return string.Format(CultureInfo.InvariantCulture, "obertures={0} tancaments={1} cpu={2} placa={3} updates={4}",
                                 obertures, tancaments, cpu, placa, string.Join(",", updates.ToArray()));
        }
    }
}
